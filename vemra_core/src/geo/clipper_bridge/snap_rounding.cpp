// Snap rounding: crossings rounded to the grid and edges routed through the
// points whose pixels they pass, so that an overlay rounds nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/edge_pairs.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/clipper_bridge/pixel_tree.hpp"

namespace vemra::clipper_bridge {

namespace {

// Whether segment ab, between grid points, passes the pixel of v: it meets
// the closed unit square centred on v, and where it only touches one of its
// corners, v lies to the left of it, directed from its lesser end by
// point_before. A segment through a corner that four pixels share thus
// passes one of the two it only touches: with both, a unit diagonal routed
// through them would give the diagonal between them, which touches the
// first two again, without end. Either way it passes the pixel whose lower
// left corner that is, into which a crossing there rounds. Exact for
// coordinates within ±2^60.
bool passes_pixel(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& v) {
  // Doubled, so that the square's corners are integers.
  const __int128 x0 = 2 * static_cast<__int128>(v.X) - 1, x1 = x0 + 2;
  const __int128 y0 = 2 * static_cast<__int128>(v.Y) - 1, y1 = y0 + 2;
  const __int128 ax = 2 * static_cast<__int128>(a.X), ay = 2 * static_cast<__int128>(a.Y);
  const __int128 bx = 2 * static_cast<__int128>(b.X), by = 2 * static_cast<__int128>(b.Y);
  if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 || std::min(ay, by) > y1) return false;
  // Inside the box of the segment, it meets the square unless all four
  // corners lie strictly on one side of its line, and passes through the
  // inside where corners lie on both sides. Otherwise it touches a corner
  // (its ends, on even doubled coordinates, cannot run along a side).
  int sides = 0;
  for (const __int128 x : {x0, x1})
    for (const __int128 y : {y0, y1}) {
      const __int128 c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
      sides |= c > 0 ? 1 : c < 0 ? 2 : 4;
    }
  if ((sides & 3) == 3) return true;
  if (sides < 4) return false;
  // The centre is off the line, or the segment would pass through it.
  const bool forward = point_before(a, b);
  const __int128 px = forward ? ax : bx, py = forward ? ay : by;
  const __int128 qx = forward ? bx : ax, qy = forward ? by : ay;
  return (qx - px) * (2 * static_cast<__int128>(v.Y) - py) - (qy - py) * (2 * static_cast<__int128>(v.X) - px) > 0;
}

// Appends to `out`, in point_before order, the `hot` points (sorted by
// point_before, each once) other than a and b whose pixels segment ab passes
// through: those the tree of the same points offers near it or, with
// `by_strip`, every point of the strip of its x range (the twin).
void hot_points_on(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                   const std::vector<ClipperLib::IntPoint>& hot, PixelTree& tree, bool by_strip,
                   std::vector<ClipperLib::IntPoint>& out) {
  if (by_strip) {
    const ClipperLib::cInt x_end = std::max(a.X, b.X) + 1;
    auto it =
        std::lower_bound(hot.begin(), hot.end(), ClipperLib::IntPoint{std::min(a.X, b.X) - 1, INT64_MIN}, point_before);
    for (; it != hot.end() && it->X <= x_end; ++it)
      if (*it != a && *it != b && passes_pixel(a, b, *it)) out.push_back(*it);
    return;
  }
  tree.for_each_near(a, b, [&](const ClipperLib::IntPoint& v) {
    if (v != a && v != b && passes_pixel(a, b, v)) out.push_back(v);
  });
  std::sort(out.begin(), out.end(), point_before);
}

// The contours with every one of the `hot` points (sorted by point_before,
// each once) whose pixel an edge passes through, other than the edge's own
// ends, added to that edge in order along it; again on the new edges until
// none passes another pixel (a few rounds). An edge that gained no point
// keeps its ends and would gain none in a later round, so only new edges are
// looked at again; with `straightforward`, every edge is, and each edge among
// all the points of its x range (the twin kept for comparison).
ClipperLib::Paths through_pixels(ClipperLib::Paths contours, const std::vector<ClipperLib::IntPoint>& hot,
                                 PixelTree& tree, bool straightforward) {
  constexpr int kRounds = 16;
  std::vector<ClipperLib::IntPoint> extra;
  // Per contour, whether the edge from each point is new; and whether any is.
  std::vector<std::vector<char>> fresh(contours.size());
  std::vector<char> any_fresh(contours.size(), 1);
  for (size_t k = 0; k < contours.size(); ++k) fresh[k].assign(contours[k].size(), 1);
  ClipperLib::Path q;
  std::vector<char> g;
  for (int round = 0; round < kRounds; ++round) {
    bool added = false;
    for (size_t k = 0; k < contours.size(); ++k) {
      if (!straightforward && !any_fresh[k]) continue;
      ClipperLib::Path& p = contours[k];
      std::vector<char>& f = fresh[k];
      // Copied only from the first edge that gains a point.
      bool changed = false;
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        extra.clear();
        if (straightforward || f[i]) hot_points_on(a, b, hot, tree, straightforward, extra);
        if (!extra.empty() && !changed) {
          changed = true;
          q.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i));
          g.assign(i, 0);
        }
        if (!changed) continue;
        q.push_back(a);
        g.push_back(extra.empty() ? 0 : 1);
        if (extra.empty()) continue;
        auto along = [&](const ClipperLib::IntPoint& r) {
          return static_cast<__int128>(r.X - a.X) * (b.X - a.X) + static_cast<__int128>(r.Y - a.Y) * (b.Y - a.Y);
        };
        std::sort(extra.begin(), extra.end(), [&](const auto& r, const auto& t) { return along(r) < along(t); });
        q.insert(q.end(), extra.begin(), extra.end());
        g.insert(g.end(), extra.size(), 1);
      }
      any_fresh[k] = changed ? 1 : 0;
      if (!changed) continue;
      added = true;
      p.swap(q);
      f.swap(g);
    }
    if (!added) break;
  }
  return contours;
}

std::vector<ClipperLib::IntPoint> sorted_points(std::vector<ClipperLib::IntPoint> points) {
  std::sort(points.begin(), points.end(), point_before);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// n / d rounded to the nearest integer (halves up); d != 0.
__int128 rounded_quotient(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  __int128 q = n / d, r = n % d;
  if (r < 0) q -= 1, r += d;
  return 2 * r >= d ? q + 1 : q;
}

// The grid point nearest to where segments ab and cd cross (they cross
// inside both). Exact below 2^40; beyond, in long double.
ClipperLib::IntPoint rounded_crossing(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                                      const ClipperLib::IntPoint& c, const ClipperLib::IntPoint& d) {
  constexpr ClipperLib::cInt kExact = ClipperLib::cInt{1} << 40;
  const __int128 rx = b.X - a.X, ry = b.Y - a.Y, sx = d.X - c.X, sy = d.Y - c.Y;
  const __int128 den = rx * sy - ry * sx;
  const __int128 num = static_cast<__int128>(c.X - a.X) * sy - static_cast<__int128>(c.Y - a.Y) * sx;
  bool small = true;
  for (const ClipperLib::IntPoint* p : {&a, &b, &c, &d})
    small = small && p->X > -kExact && p->X < kExact && p->Y > -kExact && p->Y < kExact;
  if (small)
    return {static_cast<ClipperLib::cInt>(rounded_quotient(a.X * den + rx * num, den)),
            static_cast<ClipperLib::cInt>(rounded_quotient(a.Y * den + ry * num, den))};
  const long double t = static_cast<long double>(num) / static_cast<long double>(den);
  return {
      static_cast<ClipperLib::cInt>(std::llround(static_cast<long double>(a.X) + t * static_cast<long double>(rx))),
      static_cast<ClipperLib::cInt>(std::llround(static_cast<long double>(a.Y) + t * static_cast<long double>(ry)))};
}

}  // namespace

void snap_rounded(ClipperLib::Paths& a, ClipperLib::Paths& b, bool straightforward) {
  using Point = ClipperLib::IntPoint;
  std::vector<Point> hot;
  struct Edge {
    ClipperLib::cInt x0, x1, y0, y1;
    Point p, q;  // p before q
  };
  std::vector<Edge> edges;
  for (const ClipperLib::Paths* set : {&a, &b})
    for (const ClipperLib::Path& path : *set)
      for (size_t i = 0; i < path.size(); ++i) {
        hot.push_back(path[i]);
        const Point& u = path[i];
        const Point& w = path[(i + 1) % path.size()];
        const bool forward = point_before(u, w);
        edges.push_back({std::min(u.X, w.X), std::max(u.X, w.X), std::min(u.Y, w.Y), std::max(u.Y, w.Y),
                         forward ? u : w, forward ? w : u});
      }
  // Every pair of edges whose boxes meet is looked at; the crossings are
  // sorted below, so the order they are found in does not matter. Beyond
  // 2^40 a crossing is rounded along its first edge: that is the one further
  // right, as a sweep over x meets it last, and of two that start at one x,
  // the one whose ends come later.
  auto crossing = [&](const Edge& e, const Edge& f) {
    if (turn(e.p, e.q, f.p) * turn(e.p, e.q, f.q) >= 0 || turn(f.p, f.q, e.p) * turn(f.p, f.q, e.q) >= 0) return false;
    const bool e_first = e.x0 != f.x0 ? e.x0 > f.x0 : e.p != f.p ? point_before(f.p, e.p) : point_before(f.q, e.q);
    const Edge& first = e_first ? e : f;
    const Edge& second = e_first ? f : e;
    hot.push_back(rounded_crossing(first.p, first.q, second.p, second.q));
    return false;
  };
  if (straightforward) {
    sweep_pairs(edges, crossing);
  } else {
    box_pairs(
        edges, [](const Edge& e) { return std::pair<const Point&, const Point&>(e.p, e.q); }, crossing);
  }
  hot = sorted_points(std::move(hot));
  PixelTree tree(straightforward ? std::vector<Point>{} : hot);
  a = through_pixels(std::move(a), hot, tree, straightforward);
  b = through_pixels(std::move(b), hot, tree, straightforward);
}

}  // namespace vemra::clipper_bridge
