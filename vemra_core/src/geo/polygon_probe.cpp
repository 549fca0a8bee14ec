#include "geo/polygon_probe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

using i128 = __int128;

// Coordinates beyond this (DBU) leave the exact tests to the overlay: edge
// boxes and their 2-unit margins must stay 32-bit, and lattice differences
// below 2^48 keep every product inside 128 bits.
constexpr double kExactLimit = 2147483000.0;
// Edges within this many DBU of a piece's box are read for it: far more than
// the rounding of any float test near the piece.
constexpr int32_t kMargin = 2;
// Slanted edges are indexed in stretches of at most this many DBU along x
// and y (up to 256 stretches an edge).
constexpr double kStretch = 128.0;

struct LatticePoint {
  i128 x, y;
};

// Twice the signed area of the triangle (o, a, b): positive when b lies left
// of o→a.
i128 orient(i128 ox, i128 oy, i128 ax, i128 ay, i128 bx, i128 by) {
  return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

// Whether the closed segment a→b meets the open inside of the convex ring
// (orientation `sign`): no edge line of the ring has both ends on or beyond
// it, and the segment's own line has ring corners strictly on both sides.
bool segment_meets_inside(const LatticePoint& a, const LatticePoint& b, const std::vector<LatticePoint>& ring,
                          int sign) {
  const size_t m = ring.size();
  for (size_t j = 0; j < m; ++j) {
    const LatticePoint& p = ring[j];
    const LatticePoint& q = ring[(j + 1) % m];
    const i128 oa = orient(p.x, p.y, q.x, q.y, a.x, a.y) * sign;
    const i128 ob = orient(p.x, p.y, q.x, q.y, b.x, b.y) * sign;
    if (oa <= 0 && ob <= 0) return false;
  }
  bool left = false, right = false;
  for (const LatticePoint& v : ring) {
    const i128 o = orient(a.x, a.y, b.x, b.y, v.x, v.y);
    left = left || o > 0;
    right = right || o < 0;
  }
  return left && right;
}

// floor and ceil of a value within kExactLimit, by truncation: cheaper than
// the library's rounding for every corner of every piece.
int32_t floor_box(double v) {
  const auto t = static_cast<int32_t>(v);
  return t - (static_cast<double>(t) > v ? 1 : 0);
}
int32_t ceil_box(double v) {
  const auto t = static_cast<int32_t>(v);
  return t + (static_cast<double>(t) < v ? 1 : 0);
}

AABB widened(AABB b) {
  return {{b.min.x - kMargin, b.min.y - kMargin}, {b.max.x + kMargin, b.max.y + kMargin}};
}

// Marks every edge that shares a stretch of positive length with another
// edge on the same line: on such a stretch the fill may not change side.
void mark_paired(std::vector<PolygonProbe::LatticeEdge>& edges) {
  struct OnLine {
    int64_t dx, dy;  // reduced direction, pointing right (or up)
    i128 offset;     // which parallel line
    i128 from, to;   // extent along the direction
    uint32_t edge;
  };
  std::vector<OnLine> lines;
  lines.reserve(edges.size());
  for (uint32_t k = 0; k < edges.size(); ++k) {
    const PolygonProbe::LatticeEdge& e = edges[k];
    int64_t dx = static_cast<int64_t>(e.bx - e.ax), dy = static_cast<int64_t>(e.by - e.ay);
    if (dx == 0 && dy == 0) continue;
    const int64_t g = std::gcd(dx, dy);
    dx /= g;
    dy /= g;
    if (dx < 0 || (dx == 0 && dy < 0)) dx = -dx, dy = -dy;
    i128 from = dx * e.ax + dy * e.ay, to = dx * e.bx + dy * e.by;
    if (to < from) std::swap(from, to);
    lines.push_back({dx, dy, dy * e.ax - dx * e.ay, from, to, k});
  }
  std::sort(lines.begin(), lines.end(), [](const OnLine& a, const OnLine& b) {
    if (a.dx != b.dx) return a.dx < b.dx;
    if (a.dy != b.dy) return a.dy < b.dy;
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.from < b.from;
  });
  // Along each line by start: an edge starting before the furthest end so far
  // overlaps the edge that reaches it.
  for (size_t i = 0; i < lines.size();) {
    size_t reach = i;
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].dx == lines[i].dx && lines[j].dy == lines[i].dy &&
           lines[j].offset == lines[i].offset;
         ++j) {
      if (lines[j].from < lines[reach].to) {
        edges[lines[j].edge].paired = true;
        edges[lines[reach].edge].paired = true;
      }
      if (lines[j].to > lines[reach].to) reach = j;
    }
    i = j;
  }
}

// Whether the ring's direction turns through one full turn: for a ring
// counted as convex, whether it is a convex polygon and not a star that
// winds round several times or doubles back.
bool turns_once(const std::vector<Vector2>& v) {
  const size_t n = v.size();
  double total = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const Vector2 a = v[k], b = v[(k + 1) % n], c = v[(k + 2) % n];
    const double ux = b.x - a.x, uy = b.y - a.y, wx = c.x - b.x, wy = c.y - b.y;
    total += std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
  }
  return std::fabs(std::fabs(total) - 6.283185307179586) < 0.5;
}

}  // namespace

PolygonProbe::PolygonProbe(const PolygonF64& polygon, bool local)
    : polygon_(polygon), prepared_(polygon), local_(local) {
  if (!local_) return;
  point_test_is_fill_ = !prepared_.is_convex() || turns_once(polygon.vertices());
  const std::vector<Vector2>& v = polygon.vertices();
  const size_t n = v.size();
  if (n < 3) return;
  for (const Vector2& p : v)
    if (!(std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit)) return;
  const ClipperLib::Path path = clipper_bridge::to_scaled_path(v);
  lattice_.reserve(n);
  std::vector<AABB> boxes;
  boxes.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const ClipperLib::IntPoint& a = path[k];
    const ClipperLib::IntPoint& b = path[(k + 1) % n];
    lattice_.push_back({a.X, a.Y, b.X, b.Y, false});
    // A long slanted edge is indexed in stretches: one box over all of it
    // would reach squares far from it. Each stretch's box is widened by a
    // unit against the rounding of its end points.
    const Vector2& p = v[k];
    const Vector2& q = v[(k + 1) % n];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::fmax(std::fabs(dx), std::fabs(dy));
    const bool slanted = dx != 0.0 && dy != 0.0;
    const int stretches = slanted ? static_cast<int>(std::clamp(std::ceil(length / kStretch), 1.0, 256.0)) : 1;
    for (int i = 0; i < stretches; ++i) {
      const double t0 = double(i) / stretches, t1 = double(i + 1) / stretches;
      const Vector2 a0 = i == 0 ? p : Vector2{p.x + dx * t0, p.y + dy * t0};
      const Vector2 a1 = i + 1 == stretches ? q : Vector2{p.x + dx * t1, p.y + dy * t1};
      const int32_t pad = stretches > 1 ? 1 : 0;
      boxes.push_back({{floor_box(std::fmin(a0.x, a1.x)) - pad, floor_box(std::fmin(a0.y, a1.y)) - pad},
                       {ceil_box(std::fmax(a0.x, a1.x)) + pad, ceil_box(std::fmax(a0.y, a1.y)) + pad}});
      stretch_edge_.push_back(static_cast<uint32_t>(k));
    }
  }
  mark_paired(lattice_);
  if (boxes.size() <= kScanStretches) {
    stretch_box_ = std::move(boxes);
  } else {
    std::vector<uint32_t> members(boxes.size());
    std::iota(members.begin(), members.end(), 0u);
    tree_.emplace(boxes, members);
  }
  exact_ = true;
}

bool PolygonProbe::inside(double x, double y) const {
  // The fan test of a convex polygon, and a scan of a few edges, are
  // cheaper than a memo.
  if (!exact_ || prepared_.is_convex() || prepared_.edges().size() <= kFewEdges)
    return prepared_.contains(x, y, cover_tolerance);
  const auto known = inside_.find({x, y});
  if (known != inside_.end()) return known->second;
  bool in = false;
  if (!std::isfinite(y)) {
    in = prepared_.contains(x, y, cover_tolerance);
  } else {
    in = listed_edges_wind(prepared_.edges(), level_edges(y), x, y, cover_tolerance);
  }
  inside_.emplace(Vector2{x, y}, in);
  return in;
}

const std::vector<uint32_t>& PolygonProbe::level_edges(double y) const {
  auto [row, fresh] = level_.try_emplace(std::bit_cast<uint64_t>(y));
  if (fresh) {
    // An edge whose y range, widened by the tolerance, misses y neither
    // crosses the point's line nor passes within the band.
    const AABB band{{INT32_MIN, saturate_i32(std::floor(y - cover_tolerance))},
                    {INT32_MAX, saturate_i32(std::ceil(y + cover_tolerance))}};
    std::vector<uint32_t>& edges = row->second;
    for_each_edge_near(band, [&](uint32_t k) { edges.push_back(k); });
    // An edge in several stretches counts once.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  }
  return row->second;
}

template <class Visit>
void PolygonProbe::for_each_edge_near(const AABB& query, Visit&& visit) const {
  if (!tree_) {
    for (size_t k = 0; k < stretch_box_.size(); ++k)
      if (boxes_touch(stretch_box_[k], query)) visit(stretch_edge_[k]);
    return;
  }
  tree_->for_each_touching(query, [&](uint32_t stretch) { visit(stretch_edge_[stretch]); });
}

bool PolygonProbe::covers(const std::vector<Vector2>& points) const {
  if (!exact_) return polygon_covers_prepared_slice(prepared_, points);
  for (const Vector2& p : points)
    if (!inside(p.x, p.y)) return false;
  return covers_points_inside(points);
}

bool PolygonProbe::covers_points_inside(const std::vector<Vector2>& points) const {
  if (!exact_) return polygon_covers_prepared_slice(prepared_, points);
  if (prepared_.is_convex()) return true;
  if (points.empty()) return false;
  // A proper crossing lies in both boxes: only edges near the points can cross.
  AABB box = kEmptyAABB;
  for (const Vector2& p : points) {
    if (!(std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit))
      return polygon_covers_prepared_slice(prepared_, points);
    box = AABB::union_of(box, {{floor_box(p.x), floor_box(p.y)}, {ceil_box(p.x), ceil_box(p.y)}});
  }
  bool near = false;
  bool crossed = false;
  for_each_edge_near(widened(box), [&](uint32_t k) {
    near = true;
    crossed = crossed || edge_crosses_ring(prepared_.edges()[k], points);
  });
  if (crossed) return false;
  // No edge within two units of the points' box: the mean, inside that box,
  // winds as the points do, and so far from every edge the float test
  // cannot err (most pieces a repair breaks a block into lie so).
  if (!near) return true;
  const Vector2 mid = vertex_average(points);
  return inside(mid.x, mid.y);
}

bool PolygonProbe::winds_around(i128 px, i128 py, i128 den) const {
  // y in DBU is within far less than the band's tolerance of the exact
  // value, so the level edges hold every edge that straddles it.
  const double y = static_cast<double>(py) / static_cast<double>(den) / clipper_bridge::kScale;
  int64_t winding = 0;
  for (uint32_t k : level_edges(y)) {
    const LatticeEdge& e = lattice_[k];
    const i128 ay = e.ay * den, by = e.by * den;
    const i128 side = orient(e.ax * den, ay, e.bx * den, by, px, py);
    if (ay <= py && py < by && side > 0) ++winding;
    if (by <= py && py < ay && side < 0) --winding;
  }
  return winding != 0;
}

bool PolygonProbe::overlaps(const std::vector<Vector2>& piece) const {
  auto overlay = [&] { return polygons_overlap_f64(PolygonF64::make(piece), polygon_); };
  if (!exact_) return overlay();
  AABB box = kEmptyAABB;
  for (const Vector2& p : piece) {
    if (!(std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit)) return overlay();
    box = AABB::union_of(box, {{floor_box(p.x), floor_box(p.y)}, {ceil_box(p.x), ceil_box(p.y)}});
  }
  // The repair asks this of millions of small pieces: one buffer per thread
  // instead of two allocations per call. Every coordinate is finite here.
  thread_local std::vector<LatticePoint> ring;
  ring.clear();
  for (const Vector2& p : piece) ring.push_back({clipper_bridge::scaled(p.x), clipper_bridge::scaled(p.y)});
  i128 area2 = 0, sx = 0, sy = 0;
  for (size_t j = 0; j < ring.size(); ++j) {
    const LatticePoint& p = ring[j];
    const LatticePoint& q = ring[(j + 1) % ring.size()];
    area2 += p.x * q.y - q.x * p.y;
    sx += p.x;
    sy += p.y;
  }
  // A piece without area shares none.
  if (area2 == 0) return false;
  const int sign = area2 > 0 ? 1 : -1;

  bool paired_inside = false;
  bool inside = false;
  for_each_edge_near(widened(box), [&](uint32_t k) {
    if (inside) return;
    const LatticeEdge& e = lattice_[k];
    if (e.ax == e.bx && e.ay == e.by) return;
    if (!segment_meets_inside({e.ax, e.ay}, {e.bx, e.by}, ring, sign)) return;
    // Beside a point of a lone edge the fill differs on the two sides, so
    // one of them is filled, and that side lies in the piece.
    if (!e.paired) inside = true;
    paired_inside = true;
  });
  if (inside) return true;
  if (paired_inside) return overlay();
  // No edge enters the piece: it lies wholly in the fill or wholly out.
  return winds_around(sx, sy, static_cast<i128>(ring.size()));
}

bool PolygonProbe::touches(const std::vector<Vector2>& ring) const {
  bool touching = false;
  auto vertex_in_ring = [&](const Vector2& v) {
    touching = touching || point_in_convex_polygon(ring, v.x, v.y, cover_tolerance);
  };
  AABB box = kEmptyAABB;
  bool local = exact_;
  for (const Vector2& p : ring) {
    local = local && std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit;
    if (local) box = AABB::union_of(box, {{floor_box(p.x), floor_box(p.y)}, {ceil_box(p.x), ceil_box(p.y)}});
  }
  if (local) {
    // Vertex k starts edge k, whose box holds it.
    for_each_edge_near(widened(box), [&](uint32_t k) { vertex_in_ring(prepared_.vertices()[k]); });
  } else {
    for (const Vector2& v : prepared_.vertices()) vertex_in_ring(v);
  }
  if (touching) return true;
  for (const Vector2& p : ring)
    if (inside(p.x, p.y)) return true;
  return false;
}

bool PolygonProbe::square_outside(double x, double y, double s) const {
  // Far from every edge's line the float test cannot err (it counts points
  // near an edge's line as on it), and the fill is the same all over the
  // square.
  return square_clear(x, y, s) && !inside(x + 0.5 * s, y + 0.5 * s);
}

bool PolygonProbe::square_clear(double x, double y, double s) const {
  if (!exact_ || !point_test_is_fill_) return false;
  const double x1 = x + s, y1 = y + s;
  if (!(std::fabs(x) <= kExactLimit && std::fabs(y) <= kExactLimit && std::fabs(x1) <= kExactLimit &&
        std::fabs(y1) <= kExactLimit))
    return false;
  const AABB wide = widened({{floor_box(x), floor_box(y)}, {ceil_box(x1), ceil_box(y1)}});
  const std::array<Vector2, 4> corners{{{double(wide.min.x), double(wide.min.y)},
                                        {double(wide.max.x), double(wide.min.y)},
                                        {double(wide.max.x), double(wide.max.y)},
                                        {double(wide.min.x), double(wide.max.y)}}};
  bool near = false;
  for_each_edge_near(wide, [&](uint32_t k) {
    if (near) return;
    // An edge whose line leaves the widened square's corners all on one side
    // stays more than a unit from the square (the long edges of a large
    // polygon have boxes that reach far beyond them).
    const PreparedEdge& e = prepared_.edges()[k];
    int left = 0, right = 0;
    for (const Vector2& c : corners) {
      const double side = e.delta.x * (c.y - e.start.y) - e.delta.y * (c.x - e.start.x);
      left += side > 0.0;
      right += side < 0.0;
    }
    near = left != 4 && right != 4;
  });
  return !near;
}

}  // namespace vemra
