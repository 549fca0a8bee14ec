#include "drc/checks/width/wide_slanted.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "drc/checks/width/width_necks.hpp"
#include "geo/aabb.hpp"
#include "geo/box_tree.hpp"
#include "geo/offset.hpp"

namespace vemra {

namespace {

// How near two trapezoids may come before rounding could join them, in DBU: the
// offsets place points on a grid of 1/65536 DBU.
constexpr double kSlack = 1e-3;

// The convex quadrilateral (counter-clockwise) that edge `index` of ring
// `ring` (of `ring_size` edges) sweeps, with the outward unit normal n[k] of
// each side k (from p[k] to p[k + 1]) and how far along it the quadrilateral
// reaches, reach[k] = n[k]·p[k].
struct Piece {
  std::array<Vector2, 4> p;
  uint32_t ring, index, ring_size;
  std::array<Vector2, 4> n{};
  std::array<double, 4> reach{};

  void prepare() {
    for (size_t k = 0; k < 4; ++k) {
      const Vector2 s = p[k], e = p[(k + 1) % 4];
      const double len = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y));
      // A side of no length (a corner where the top meets the edge) separates
      // nothing: its normal stays zero, and the test below never passes on it.
      n[k] = len > 0.0 ? Vector2{(e.y - s.y) / len, -(e.x - s.x) / len} : Vector2{0.0, 0.0};
      // The top and the edge are parallel and the top lies within the
      // bisectors: the quadrilateral is convex, each side its outermost line.
      reach[k] = n[k].x * s.x + n[k].y * s.y;
    }
  }
};

// Edges that follow each other on a ring meet at their corner.
bool neighbours(const Piece& a, const Piece& b) {
  if (a.ring != b.ring) return false;
  const uint32_t m = a.ring_size;
  return b.index == (a.index + 1) % m || a.index == (b.index + 1) % m;
}

// Whether `b` lies wholly more than kSlack beyond one of a's sides.
bool apart_along(const Piece& a, const Piece& b) {
  for (size_t k = 0; k < 4; ++k) {
    const Vector2 n = a.n[k];
    if (n.x == 0.0 && n.y == 0.0) continue;
    double lo = INFINITY;
    for (const Vector2& q : b.p) lo = std::min(lo, n.x * q.x + n.y * q.y);
    if (lo > a.reach[k] + kSlack) return true;
  }
  return false;
}

// Two convex quadrilaterals are apart when a side of one separates them.
bool apart(const Piece& a, const Piece& b) {
  return apart_along(a, b) || apart_along(b, a);
}

// The pieces of the rings, or nothing when a corner is beyond the mitre
// limit (or a point is repeated, or not finite) or an edge would shrink to
// nothing. In the frame of edge i (from its start along it, and along its
// inward normal n), with s and e where the moved lines of its neighbours
// cross its own moved line: the edge's piece spans min(0, s) .. max(L, e)
// on the edge and s .. e at depth r (a reflex corner's mitre point, and
// where growing back places it on the edge, lie beyond the edge's end).
std::optional<std::vector<Piece>> pieces_of(const std::vector<PolygonF64>& rings, double r) {
  // The offsetter squares a corner when sin(angle / 2) < sin(kMinSharpAngle / 2);
  // the half angle's sine is the cosine of half the turn, whose square is
  // (1 + cos(turn)) / 2.
  const double min_cos_half = std::sin(kMinSharpAngle / 2.0) * 1.001;
  const double min_cos_half_squared = min_cos_half * min_cos_half;
  size_t count = 0;
  for (const PolygonF64& ring : rings) count += ring.vertices().size();
  std::vector<Piece> pieces;
  pieces.reserve(count);
  struct Edge {
    Vector2 u;
    double len, tan_half;  // tan_half of the corner at the edge's start
  };
  std::vector<Edge> edges;
  for (size_t k = 0; k < rings.size(); ++k) {
    const std::vector<Vector2>& v = rings[k].vertices();
    const size_t m = v.size();
    if (m < 3) return std::nullopt;
    edges.resize(m);
    for (size_t i = 0; i < m; ++i) {
      const Vector2 a = v[i], b = v[i + 1 < m ? i + 1 : 0];
      const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      if (!(len > 0.0) || !std::isfinite(len)) return std::nullopt;
      edges[i].len = len;
      edges[i].u = {(b.x - a.x) / len, (b.y - a.y) / len};
    }
    // Corner i joins edge i − 1 to edge i; its turn φ is positive to the
    // left (a convex corner), and the moved lines of the two edges cross
    // r·tan(φ / 2) from the corner's foot on each.
    for (size_t i = 0; i < m; ++i) {
      const Vector2 p = edges[i > 0 ? i - 1 : m - 1].u, q = edges[i].u;
      const double cross = p.x * q.y - p.y * q.x, dot = p.x * q.x + p.y * q.y;
      if (!((1.0 + dot) * 0.5 >= min_cos_half_squared)) return std::nullopt;
      edges[i].tan_half = cross / (1.0 + dot);
    }
    const auto ring = static_cast<uint32_t>(k), size = static_cast<uint32_t>(m);
    for (size_t i = 0; i < m; ++i) {
      const double len = edges[i].len;
      const double s = r * edges[i].tan_half, e = len - r * edges[i + 1 < m ? i + 1 : 0].tan_half;
      if (!(e - s >= kSlack)) return std::nullopt;
      const Vector2 o = v[i], d = edges[i].u, n{-d.y, d.x};
      auto at = [&](double x, double y) { return Vector2{o.x + d.x * x + n.x * y, o.y + d.y * x + n.y * y}; };
      pieces.push_back({{at(std::min(0.0, s), 0.0), at(std::max(len, e), 0.0), at(e, r), at(s, r)},
                        ring,
                        static_cast<uint32_t>(i),
                        size});
      pieces.back().prepare();
    }
  }
  return pieces;
}

AABB box_of(const Piece& b) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Vector2& c : b.p) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return covering_box(x0 - kSlack, y0 - kSlack, x1 + kSlack, y1 + kSlack);
}

// Whole-DBU boxes of the pieces stay within the 32-bit range.
bool within_range(const std::vector<PolygonF64>& rings, double r) {
  constexpr double kLimit = 2.0e9;
  if (!(r >= 0.0 && r < 1e8)) return false;
  for (const PolygonF64& ring : rings)
    for (const Vector2& p : ring.vertices())
      if (!(std::fabs(p.x) + r * 25.0 < kLimit && std::fabs(p.y) + r * 25.0 < kLimit)) return false;
  return true;
}

}  // namespace

bool opening_gives_back(const std::vector<PolygonF64>& rings, double r) {
  if (rings.empty() || !within_range(rings, r)) return false;
  std::optional<std::vector<Piece>> pieces = pieces_of(rings, r);
  if (!pieces) return false;
  std::vector<AABB> boxes;
  boxes.reserve(pieces->size());
  for (const Piece& b : *pieces) boxes.push_back(box_of(b));
  // A small region is cheaper to test pair by pair than to sort into a
  // tree; boxes that do not touch rule most pairs out.
  constexpr size_t kPairwiseUpTo = 64;
  if (pieces->size() <= kPairwiseUpTo) {
    for (size_t a = 0; a < pieces->size(); ++a)
      for (size_t b = a + 1; b < pieces->size(); ++b)
        if (boxes_touch(boxes[a], boxes[b]) && !neighbours((*pieces)[a], (*pieces)[b]) &&
            !apart((*pieces)[a], (*pieces)[b]))
          return false;
    return true;
  }
  std::vector<uint32_t> members(pieces->size());
  for (uint32_t k = 0; k < members.size(); ++k) members[k] = k;
  bool clash = false;
  BoxTree(boxes, members).for_each_touching_pair([&](uint32_t a, uint32_t b) {
    if (clash) return;
    const Piece &p = (*pieces)[a], &q = (*pieces)[b];
    clash = !neighbours(p, q) && !apart(p, q);
  });
  return !clash;
}

bool opening_gives_back_by_pairs(const std::vector<PolygonF64>& rings, double r) {
  if (rings.empty() || !within_range(rings, r)) return false;
  std::optional<std::vector<Piece>> pieces = pieces_of(rings, r);
  if (!pieces) return false;
  for (size_t a = 0; a < pieces->size(); ++a)
    for (size_t b = a + 1; b < pieces->size(); ++b)
      if (!neighbours((*pieces)[a], (*pieces)[b]) && !apart((*pieces)[a], (*pieces)[b])) return false;
  return true;
}

}  // namespace vemra
