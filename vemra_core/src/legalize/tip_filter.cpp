#include "legalize/tip_filter.hpp"

#include <algorithm>
#include <cmath>

#include "legalize/quadtree.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

struct GridPoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const GridPoint&, const GridPoint&) = default;
  friend bool operator<(const GridPoint& a, const GridPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
};

// An edge and its reverse have the same key: the smaller end point first.
struct EdgeKey {
  GridPoint a;
  GridPoint b;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
  friend bool operator<(const EdgeKey& l, const EdgeKey& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); }
};

GridPoint to_grid(const Vector2& p, double g) {
  return {saturate_i64(std::round(p.x / g)), saturate_i64(std::round(p.y / g))};
}

EdgeKey edge_key(const Vector2& p, const Vector2& q, double g) {
  GridPoint a = to_grid(p, g), b = to_grid(q, g);
  if (b < a) std::swap(a, b);
  return {a, b};
}

// The filter over blocks of any kind whose corners corners_of(block, buffer)
// gives (in the buffer, or as the block holds them).
template <class Block, class CornersOf>
void filter_tips(std::vector<Block>& blocks, uint32_t grid_size, bool skip_far, CornersOf corners_of) {
  std::vector<Vector2> buffer;
  if (blocks.empty()) return;
  const double g = static_cast<double>(grid_size);
  auto axis_aligned = [](const Vector2& p, const Vector2& q) {
    return std::fmin(std::fabs(q.x - p.x), std::fabs(q.y - p.y)) < 1e-6;
  };
  // Only the axis-aligned legs of triangles are asked about: their keys,
  // sorted, with the number of block edges that have each key (a block
  // counted once per such edge).
  std::vector<EdgeKey> asked;
  for (const Block& b : blocks) {
    const std::vector<Vector2>& v = corners_of(b, buffer);
    if (v.size() != 3) continue;
    for (size_t k = 0; k < 3; ++k)
      if (axis_aligned(v[k], v[(k + 1) % 3])) asked.push_back(edge_key(v[k], v[(k + 1) % 3], g));
  }
  if (asked.empty()) return;
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  // A point rounds to within half a grid unit, so one more than a unit
  // beyond the asked keys' range (DBU) rounds to no asked key: an edge with
  // such an end needs no key. Keys near the saturation bounds are left to
  // the lookup.
  int64_t kx0 = INT64_MAX, ky0 = INT64_MAX, kx1 = INT64_MIN, ky1 = INT64_MIN;
  for (const EdgeKey& k : asked) {
    kx0 = std::min({kx0, k.a.x, k.b.x}), ky0 = std::min({ky0, k.a.y, k.b.y});
    kx1 = std::max({kx1, k.a.x, k.b.x}), ky1 = std::max({ky1, k.a.y, k.b.y});
  }
  constexpr int64_t kNear = int64_t{1} << 50;
  const bool skip = skip_far && kx0 > -kNear && ky0 > -kNear && kx1 < kNear && ky1 < kNear;
  const double x0 = (static_cast<double>(kx0) - 1.0) * g, x1 = (static_cast<double>(kx1) + 1.0) * g;
  const double y0 = (static_cast<double>(ky0) - 1.0) * g, y1 = (static_cast<double>(ky1) + 1.0) * g;
  auto far = [&](const Vector2& p) { return skip && (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1); };
  std::vector<uint32_t> owners(asked.size(), 0);
  for (const Block& b : blocks) {
    const std::vector<Vector2>& v = corners_of(b, buffer);
    for (size_t k = 0; k < v.size(); ++k) {
      if (far(v[k]) || far(v[(k + 1) % v.size()])) continue;
      const EdgeKey key = edge_key(v[k], v[(k + 1) % v.size()], g);
      const auto it = std::lower_bound(asked.begin(), asked.end(), key);
      if (it != asked.end() && *it == key) ++owners[static_cast<size_t>(it - asked.begin())];
    }
  }
  auto owned_once = [&](const EdgeKey& key) {
    return owners[static_cast<size_t>(std::lower_bound(asked.begin(), asked.end(), key) - asked.begin())] == 1;
  };

  std::vector<bool> tip(blocks.size(), false);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<Vector2>& v = corners_of(blocks[i], buffer);
    if (v.size() != 3) continue;
    int exposed = 0;
    for (size_t k = 0; k < 3; ++k) {
      const Vector2 &p = v[k], &q = v[(k + 1) % 3];
      if (axis_aligned(p, q) && owned_once(edge_key(p, q, g))) ++exposed;
    }
    tip[i] = exposed >= 2;
  }

  // From the back, so that the block moved into a hole has been visited.
  for (size_t i = blocks.size(); i-- > 0;) {
    if (!tip[i]) continue;
    if (i + 1 != blocks.size()) blocks[i] = std::move(blocks.back());
    blocks.pop_back();
  }
}

}  // namespace

void filter_tip_triangles(std::vector<PolygonF64>& blocks, uint32_t grid_size, bool skip_far) {
  filter_tips(blocks, grid_size, skip_far,
              [](const PolygonF64& b, std::vector<Vector2>&) -> const std::vector<Vector2>& { return b.vertices(); });
}

void filter_tip_pieces(std::vector<QuadPiece>& pieces, uint32_t grid_size) {
  filter_tips(pieces, grid_size, true,
              [](const QuadPiece& p, std::vector<Vector2>& buffer) -> const std::vector<Vector2>& {
                piece_corners(p, buffer);
                return buffer;
              });
}

}  // namespace vemra
