// What the parts of the overlay bridge share: exact predicates on the
// library's integer points and the steps one part calls in another. Only for
// geo/clipper_bridge/*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "geo/clipper_bridge.hpp"
#include "geo/ring.hpp"
#include "geo/shared_edges.hpp"

namespace vemra::clipper_bridge {

// Sign of the turn p -> q -> r: 1 left, -1 right, 0 straight. Exact for
// scaled coordinates (differences below 2^62).
inline int turn(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& q, const ClipperLib::IntPoint& r) {
  __int128 c = static_cast<__int128>(q.X - p.X) * (r.Y - p.Y) - static_cast<__int128>(q.Y - p.Y) * (r.X - p.X);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Zero turn at b: a straight run, a repeated point or a zero-width spike.
inline bool collinear(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c) {
  return turn(a, b, c) == 0;
}

// Whether without_collinear would remove anything.
bool has_collinear(const ClipperLib::Path& path);
// The loop without its collinear points (straight runs, repeated points,
// zero-width spikes), removed until none is left.
ClipperLib::Path without_collinear(ClipperLib::Path path);

struct PointHash {
  size_t operator()(const ClipperLib::IntPoint& p) const {
    return std::hash<long long>()(p.X) ^ (std::hash<long long>()(p.Y) * 0x9E3779B97F4A7C15ULL);
  }
};

// Contours up to this size are checked pair by pair, without any index.
inline constexpr size_t kSmallContour = 32;

inline bool strictly_inside_edge(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                                 const ClipperLib::IntPoint& p) {
  // The box test first: it is cheap and rules out nearly every point.
  if (p.X < std::min(a.X, b.X) || p.X > std::max(a.X, b.X) || p.Y < std::min(a.Y, b.Y) || p.Y > std::max(a.Y, b.Y))
    return false;
  return !(p == a || p == b) && collinear(a, p, b);
}

// Pair by pair, for contours of up to kSmallContour points: whether a vertex
// lies inside an edge, and whether a point repeats.
bool has_touch_points_small(const ClipperLib::Path& path);
bool has_repeats_small(const ClipperLib::Path& path);

// Exact for our contours: within ±2^61.3 (2^60 plus offset mitres), where
// loops wind round no point more than twice.
inline __int128 doubled_area(const ClipperLib::Path& p) {
  return ring_twice_area<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(p);
}

// Points ordered by x, then y.
inline bool point_before(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
  return a.X != b.X ? a.X < b.X : a.Y < b.Y;
}

// Directions from a point, ordered by angle counter-clockwise from +x. Exact
// for differences within ±2^62.
inline bool angle_before(const ClipperLib::IntPoint& d, const ClipperLib::IntPoint& e) {
  auto half = [](const ClipperLib::IntPoint& v) { return v.Y > 0 || (v.Y == 0 && v.X > 0) ? 0 : 1; };
  if (half(d) != half(e)) return half(d) < half(e);
  return static_cast<__int128>(d.X) * e.Y - static_cast<__int128>(d.Y) * e.X > 0;
}

// Whether a loop turns counter-clockwise, given its least point m and its
// doubled area: the sign of the area; where rounding has left a sliver of
// the loop crossing itself, the turn at m can disagree, and the area is what
// the region keeps. Without area, the turn at m (a convex corner) decides.
inline bool turns_ccw(const ClipperLib::Path& p, size_t m, __int128 area) {
  const size_t n = p.size();
  return area != 0 ? area > 0 : turn(p[m == 0 ? n - 1 : m - 1], p[m], p[(m + 1) % n]) > 0;
}

// For each loop, the index of the loop directly around it, or -1.
//
// Each loop is placed at its lowest vertex among its leftmost ones, v, just
// right of which its interior lies above its lower edge there. The first
// other edge below that point decides: when its contour's interior lies above
// it, that contour holds the loop; otherwise the loop shares that contour's
// parent. The edge's contour reaches v or further left (and, at v itself,
// lower), so loops are placed in that order and every parent used is already
// known. An edge that coincides with the lower edge is met at no distance: a
// contour with its interior on the loop's side holds the loop (the innermost
// one if several do), one with its interior on the other side is a neighbour.
// `ccw` receives each loop's orientation. `uncrossed`: only the edges that
// span the x of some loop's v enter the sweep, in another order. Where no
// two loops cross, the sweep's order is a true order, and each loop is
// placed among the same edges in the same order; where loops cross, its
// answers can differ.
std::vector<int64_t> nest(const std::vector<ClipperLib::Path>& loops, std::vector<char>& ccw, bool uncrossed = false);

// The contour cut at every point where it touches itself, each loop without
// collinear points; loops of fewer than 3 points are dropped. `mend`: read a
// contour the library mis-wound by its even-odd region (see flatten_paths).
void cut_loops(ClipperLib::Path contour, std::vector<ClipperLib::Path>& loops, bool mend = true);

inline bool segments_meet(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c,
                          const ClipperLib::IntPoint& d) {
  return vemra::segments_meet<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(a, b, c, d);
}

// One run of the library, its plain result: closed loops that neither cross
// nor overlap, in any order, turned either way (with x and y exchanged and
// back, turned the other way round).
ClipperLib::Paths run_plain(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                            ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill);

// The loops' region united by one run of the library, listed as
// flatten_paths lists it.
void unite_loops(ClipperLib::Paths loops, std::vector<ClipperLib::Path>& out);

}  // namespace vemra::clipper_bridge
