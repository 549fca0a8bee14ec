#include "geo/proximity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "errors/diagnostic.hpp"
#include "errors/stop.hpp"
#include "geo/gjk_error.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

constexpr double kTol = kProximityTolerance;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();
// Points the distance loop may add.
constexpr int kMaxDistancePoints = 20;
// The intersection loop adds a new support point each round and settles within
// a few rounds for any pair of polygons; the bound only guards against
// rounding that makes it cycle. Not settling answers "no overlap".
constexpr int kMaxIntersectionRounds = 1000;
// Axis travel: the doubling phase gives up beyond this offset; the
// bisection halves at most this many times.
constexpr double kCastReach = 500000.0;
constexpr int kMaxBisections = 20;

Vector2 operator+(Vector2 a, Vector2 b) {
  return {a.x + b.x, a.y + b.y};
}
Vector2 operator-(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}
Vector2 operator-(Vector2 a) {
  return {-a.x, -a.y};
}
Vector2 operator*(Vector2 a, double s) {
  return {a.x * s, a.y * s};
}
double dot(Vector2 a, Vector2 b) {
  return a.x * b.x + a.y * b.y;
}

Vector2 to_vector2(const Vertex& v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y)};
}
const Vector2& to_vector2(const Vector2& v) {
  return v;
}

// Corner farthest along e, from the corner fields as stored. Zero picks the
// upper right, NaN the lower left.
Vector2 support(const Rectangle& r, Vector2 e) {
  return {static_cast<double>(e.x >= 0 ? r.upper_right.x : r.lower_left.x),
          static_cast<double>(e.y >= 0 ? r.upper_right.y : r.lower_left.y)};
}

// Vertex with the largest v·e; `>=` lets the last of equal vertices win.
template <class V>
Vector2 support_of_vertices(std::span<const V> vertices, Vector2 e) {
  if (vertices.empty()) return {0.0, 0.0};
  size_t best_index = 0;
  double best = dot(to_vector2(vertices[0]), e);
  for (size_t i = 1; i < vertices.size(); ++i) {
    const double d = dot(to_vector2(vertices[i]), e);
    if (d >= best) {
      best = d;
      best_index = i;
    }
  }
  return to_vector2(vertices[best_index]);
}

Vector2 support(const Polygon& p, Vector2 e) {
  return support_of_vertices<Vertex>(p.vertices(), e);
}
Vector2 support(const PolygonF64& p, Vector2 e) {
  return support_of_vertices<Vector2>(p.vertices(), e);
}

// Support of the Minkowski difference first − second.
template <class F, class S>
struct MinkowskiSupport {
  const F& first;
  const S& second;

  Vector2 operator()(Vector2 d) const { return support(first, d) - support(second, -d); }
};

// The origin lies on the open segment a–b (within the tolerance of its line)
// and the difference reaches more than the tolerance beyond that line on both
// sides: the origin is then inside. This is the case where the two-point step
// has no direction left to search in.
template <class Sup>
bool segment_through_origin_is_inside(const Sup& s, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const double len2 = dot(ab, ab);
  if (!(len2 >= 1e-8)) return false;
  const double t = -dot(a, ab) / len2;
  if (!(t > 0.0 && t < 1.0)) return false;
  const Vector2 c = a + ab * t;
  if (!(dot(c, c) < kTol * kTol)) return false;
  const double len = std::sqrt(len2);
  const Vector2 n{-ab.y / len, ab.x / len};
  return dot(s(n), n) > kTol && dot(s(-n), -n) > kTol;
}

template <class Sup>
bool run_intersection(const Sup& s) {
  Simplex simplex;
  const Vector2 p0 = s({1.0, 0.0});
  simplex.push(p0);
  Vector2 d = -p0;
  for (int round = 0; round < kMaxIntersectionRounds; ++round) {
    const Vector2 p = s(d);
    if (dot(p, d) < kTol) {
      return simplex.size() == 2 && segment_through_origin_is_inside(s, simplex[1], simplex[0]);
    }
    simplex.push(p);
    if (simplex_contains_origin(simplex, d)) return true;
  }
  return false;
}

template <class F, class S>
bool intersects_impl(const F& first, const S& second) {
  return run_intersection(MinkowskiSupport<F, S>{first, second});
}

// Convex hull, counter-clockwise, without repeated or collinear points;
// non-finite points are left out (they have no place on a hull).
std::vector<Vector2> hull_of_points(std::vector<Vector2> pts) {
  std::erase_if(pts, [](Vector2 p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
  std::sort(pts.begin(), pts.end(), [](Vector2 a, Vector2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return pts;
  const auto turn = [](Vector2 o, Vector2 a, Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Vector2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && !(turn(hull[k - 2], hull[k - 1], pts[i]) > 0)) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && !(turn(hull[k - 2], hull[k - 1], pts[i - 1]) > 0)) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// A vertex list without vertices acts as the point (0, 0), as its support does.
template <class V>
std::vector<Vector2> hull_of(std::span<const V> vertices) {
  if (vertices.empty()) return {{0.0, 0.0}};
  std::vector<Vector2> pts;
  pts.reserve(vertices.size());
  for (const V& v : vertices) pts.push_back(to_vector2(v));
  return hull_of_points(std::move(pts));
}
std::vector<Vector2> hull_of(const Rectangle& r) {
  const Vector2 a = to_vector2(r.lower_left), b = to_vector2(r.upper_right);
  return hull_of_points({a, {b.x, a.y}, b, {a.x, b.y}});
}
std::vector<Vector2> hull_of(const Polygon& p) {
  return hull_of<Vertex>(p.vertices());
}
std::vector<Vector2> hull_of(const PolygonF64& p) {
  return hull_of<Vector2>(p.vertices());
}

// The open range of t for which the first hull moved by t·dir overlaps the
// second with positive area: the ray −t·dir through the interior of the
// Minkowski difference, cut by every edge normal of both hulls (which are the
// edge normals of the difference).
struct OverlapWindow {
  double enter = -kInf;
  double leave = kInf;
  bool never = false;
};

// The largest projection v·n over a convex counter-clockwise hull, for
// normals asked in counter-clockwise order: the vertex that attains it only
// moves forward, so a run of queries costs the hull's size once over.
class SupportWalk {
 public:
  explicit SupportWalk(const std::vector<Vector2>& h) : h_(h) {}

  double max_along(Vector2 n) {
    const size_t m = h_.size();
    if (!started_) {
      for (size_t i = 1; i < m; ++i)
        if (dot(h_[i], n) >= dot(h_[at_], n)) at_ = i;
      started_ = true;
    } else {
      for (size_t steps = 0; steps < m && dot(h_[(at_ + 1) % m], n) >= dot(h_[at_], n); ++steps) at_ = (at_ + 1) % m;
    }
    // Rounding can make neighbours of the top tie or swap: they are read
    // too, so the maximum is the one a scan of every vertex finds.
    double best = -kInf;
    for (size_t k = 0; k < std::min<size_t>(m, 5); ++k) best = std::fmax(best, dot(h_[(at_ + m + k - 2) % m], n));
    return best;
  }

 private:
  const std::vector<Vector2>& h_;
  size_t at_ = 0;
  bool started_ = false;
};

// Hulls this far out make projections overflow, where only a scan of every
// vertex gives the answer that fmin and fmax give.
bool moderate(const std::vector<Vector2>& h) {
  return std::all_of(h.begin(), h.end(), [](Vector2 v) { return std::fabs(v.x) < 1e150 && std::fabs(v.y) < 1e150; });
}

// The window from the edge normals of both hulls: with `walk`, projections
// come from support vertices that follow the normals around each hull (linear
// in the hull sizes); without, every vertex is projected on every normal.
OverlapWindow window_of(const std::vector<Vector2>& a, const std::vector<Vector2>& b, Vector2 dir, bool walk) {
  OverlapWindow w;
  const auto project = [](const std::vector<Vector2>& h, Vector2 n, double& lo, double& hi) {
    lo = kInf;
    hi = -kInf;
    for (Vector2 v : h) {
      lo = std::fmin(lo, dot(v, n));
      hi = std::fmax(hi, dot(v, n));
    }
  };
  Vector2 first_axis{0.0, 0.0};
  bool spans_plane = false;
  for (const std::vector<Vector2>* h : {&a, &b}) {
    if (h->size() < 2) continue;
    // Each hull's own normals turn once around: one set of walks per hull.
    SupportWalk a_hi(a), a_lo(a), b_hi(b), b_lo(b);
    for (size_t i = 0; i < h->size(); ++i) {
      const Vector2 e = (*h)[(i + 1) % h->size()] - (*h)[i];
      const Vector2 n{e.y, -e.x};
      if (first_axis.x == 0.0 && first_axis.y == 0.0) {
        first_axis = n;
      } else if (first_axis.x * n.y - first_axis.y * n.x != 0.0) {
        spans_plane = true;
      }
      double a_lo_v, a_hi_v, b_lo_v, b_hi_v;
      if (walk) {
        a_hi_v = a_hi.max_along(n);
        a_lo_v = -a_lo.max_along(-n);
        b_hi_v = b_hi.max_along(n);
        b_lo_v = -b_lo.max_along(-n);
      } else {
        project(a, n, a_lo_v, a_hi_v);
        project(b, n, b_lo_v, b_hi_v);
      }
      const double k = dot(dir, n);
      if (k == 0.0) {
        if (!(a_lo_v < b_hi_v && b_lo_v < a_hi_v)) return {kInf, -kInf, true};
        continue;
      }
      double from = (b_lo_v - a_hi_v) / k, to = (b_hi_v - a_lo_v) / k;
      if (k < 0) std::swap(from, to);
      w.enter = std::fmax(w.enter, from);
      w.leave = std::fmin(w.leave, to);
    }
  }
  // A difference without area (points, or segments all along one line) has
  // no inside to overlap in.
  if (!spans_plane) w.never = true;
  return w;
}

OverlapWindow overlap_window(const std::vector<Vector2>& a, const std::vector<Vector2>& b, Vector2 dir) {
  return window_of(a, b, dir, moderate(a) && moderate(b));
}

// The doubling and bisection bracket of the contact, run against the exact
// window: "meets by t" is whether the way from 0 to t reaches into it, so no
// obstacle is jumped over and a graze (a window no wider than the tolerance)
// is never met. The result is the meeting end of the bracket.
double cast_in_window(const OverlapWindow& w) {
  const bool reachable = !w.never && w.leave - w.enter > kTol && w.leave > 0.0;
  const auto meets_by = [&](double t) { return reachable && t > w.enter; };
  double lo = 0.0;
  double t = 0.5;
  while (!meets_by(t)) {
    if (t > kCastReach) return kInf;
    lo = t;
    t *= 2.0;
  }
  double hi = t;
  for (int i = 0; i < kMaxBisections; ++i) {
    if (hi - lo < kTol) break;
    const double mid = (lo + hi) * 0.5;
    if (meets_by(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

template <class F, class S>
double cast_axis_impl(const F& first, const S& second, Vector2 dir) {
  return cast_in_window(overlap_window(hull_of(first), hull_of(second), dir));
}

// Kind, offset and distance, without the axis travels.
template <class F, class S>
ConvexGap gap_impl(const F& first, const S& second) {
  if (intersects_impl(first, second)) return {Proximity::Kind::Overlapping, {}, 0.0};
  const MinkowskiSupport<F, S> s{first, second};
  Simplex simplex;
  const Vector2 p0 = s({1.0, 0.0});
  simplex.push(p0);
  Vector2 c = p0;
  Vector2 d = -p0;
  for (int i = 0; i < kMaxDistancePoints; ++i) {
    const Vector2 p = s(d);
    if (dot(p - c, d) <= kTol) break;
    simplex.push(p);
    c = simplex_closest_point(simplex, d);
  }
  const double distance = std::sqrt(c.x * c.x + c.y * c.y);
  if (distance < kTol) return {Proximity::Kind::Touching, {}, 0.0};
  return {Proximity::Kind::Separated, -c, distance};
}

template <class F, class S>
Proximity distance_impl(const F& first, const S& second) {
  const ConvexGap gap = gap_impl(first, second);
  if (gap.kind == Proximity::Kind::Overlapping) return Proximity::overlapping();
  if (gap.kind == Proximity::Kind::Touching) return Proximity::touching();
  // Towards the second operand: along the offset; zero counts as positive.
  const Vector2 c = -gap.offset;
  const double sx = (c.x > 0 || std::isnan(c.x)) ? -1.0 : 1.0;
  const double sy = (c.y > 0 || std::isnan(c.y)) ? -1.0 : 1.0;
  const std::vector<Vector2> hull_first = hull_of(first), hull_second = hull_of(second);
  const double tx = cast_in_window(overlap_window(hull_first, hull_second, {sx, 0.0}));
  const double ty = cast_in_window(overlap_window(hull_first, hull_second, {0.0, sy}));
  return Proximity::separated(gap.offset, gap.distance, {sx * tx, sy * ty});
}

struct EdgeClosest {
  Vector2 point;
  double t = 0.0;  // from the newest point a (0) to the other end (1)
};

EdgeClosest closest_on_edge(Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const double len2 = dot(ab, ab);
  if (len2 < 1e-8) return {a, 0.0};
  const double t = std::fmax(0.0, std::fmin(1.0, -dot(a, ab) / len2));
  return {a + ab * t, t};
}

// Keeps the ends of the winning edge a–n that the closest point needs.
void reduce_to_edge(Simplex& simplex, Vector2 n, Vector2 a, double t) {
  simplex.clear();
  if (t >= 0.9999) {
    simplex.push(n);
  } else if (t <= 0.0001) {
    simplex.push(a);
  } else {
    simplex.push(n);
    simplex.push(a);
  }
}

double nearest_of(double a, double b, bool towards_plus) {
  // fmin/fmax: an unordered (NaN) travel yields the other one.
  return towards_plus ? std::fmin(a, b) : std::fmax(a, b);
}

}  // namespace

Proximity Proximity::separated(Vector2 offset, double distance, Vector2 axis_travel) {
  Proximity p{Kind::Separated, offset, distance, axis_travel, {kInf, kInf}, {-kInf, -kInf}};
  if (std::signbit(axis_travel.x)) {
    p.travel_minus.x = axis_travel.x;
  } else {
    p.travel_plus.x = axis_travel.x;
  }
  if (std::signbit(axis_travel.y)) {
    p.travel_minus.y = axis_travel.y;
  } else {
    p.travel_plus.y = axis_travel.y;
  }
  return p;
}

Proximity Proximity::far_result() {
  return Proximity{Kind::Separated, {kLargest, kLargest}, kLargest, {kInf, kInf}, {kInf, kInf}, {-kInf, -kInf}};
}

Proximity Proximity::reversed() const {
  if (kind != Kind::Separated) return *this;
  Proximity r{kind, -offset, distance, {}, -travel_minus, -travel_plus};
  // Towards the sign of the new offset, zero counting as positive: a zero
  // component had no contact either way, and reads +∞ as measured directly.
  r.axis_travel = {r.offset.x >= 0 ? r.travel_plus.x : r.travel_minus.x,
                   r.offset.y >= 0 ? r.travel_plus.y : r.travel_minus.y};
  return r;
}

std::string_view proximity_name(Proximity::Kind kind) {
  switch (kind) {
    case Proximity::Kind::Separated:
      return "Separated";
    case Proximity::Kind::Touching:
      return "Touching";
    case Proximity::Kind::Overlapping:
      return "Overlapping";
  }
  return "";
}

std::string debug_text(const Proximity& p) {
  if (!p.is_separated()) return std::string(proximity_name(p.kind));
  const auto v = [](Vector2 w) { return fmt::format("({}, {})", format_float(w.x), format_float(w.y)); };
  return fmt::format("Separated {{ offset: {}, distance: {}, axis_travel: {}, travel_plus: {}, travel_minus: {} }}",
                     v(p.offset), format_float(p.distance), v(p.axis_travel), v(p.travel_plus), v(p.travel_minus));
}

Proximity combine(const Proximity& acc, const Proximity& piece) {
  if (acc.is_overlapping() || piece.is_overlapping()) return Proximity::overlapping();
  if (acc.is_touching() || piece.is_touching()) return Proximity::touching();
  Proximity out = acc;
  // The closest piece decides in which direction axis_travel reads.
  Vector2 heading = acc.axis_travel;
  if (!(acc.distance < piece.distance)) {
    out.distance = piece.distance;
    out.offset = piece.offset;
    heading = piece.axis_travel;
  }
  out.travel_plus = {nearest_of(acc.travel_plus.x, piece.travel_plus.x, true),
                     nearest_of(acc.travel_plus.y, piece.travel_plus.y, true)};
  out.travel_minus = {nearest_of(acc.travel_minus.x, piece.travel_minus.x, false),
                      nearest_of(acc.travel_minus.y, piece.travel_minus.y, false)};
  out.axis_travel = {std::signbit(heading.x) ? out.travel_minus.x : out.travel_plus.x,
                     std::signbit(heading.y) ? out.travel_minus.y : out.travel_plus.y};
  return out;
}

void Simplex::push(Vector2 p) {
  if (size_ == points_.size()) stop_unreachable("GJK simplex holds at most three points");
  points_[size_++] = p;
}

bool simplex_contains_origin(Simplex& simplex, Vector2& direction) {
  if (simplex.empty()) panic_with(GjkError::empty_simplex());
  const Vector2 a = simplex.newest();
  const Vector2 ao = -a;
  if (simplex.size() == 1) {
    direction = ao;
    return false;
  }
  if (simplex.size() == 2) {
    const Vector2 ab = simplex[0] - a;
    direction = ao * dot(ab, ab) - ab * dot(ab, ao);
    return false;
  }
  const Vector2 q = simplex[0];
  const Vector2 b = simplex[1];
  const Vector2 ab = b - a;
  const Vector2 aq = q - a;
  const Vector2 ab_perp = ab * dot(ab, aq) - aq * dot(ab, ab);
  const Vector2 aq_perp = aq * dot(aq, ab) - ab * dot(aq, aq);
  const double ab_side = dot(ab_perp, ao);
  const double aq_side = dot(aq_perp, ao);
  const auto keep = [&](Vector2 other, Vector2 perp) {
    simplex.clear();
    simplex.push(other);
    simplex.push(a);
    direction = perp;
    return false;
  };
  if (ab_side > kTol) return keep(b, ab_perp);
  if (aq_side > kTol) return keep(q, aq_perp);
  if (ab_side <= -kTol && aq_side <= -kTol) return true;
  if (aq_side > -kTol) return keep(q, aq_perp);
  return keep(b, ab_perp);
}

Vector2 simplex_closest_point(Simplex& simplex, Vector2& direction) {
  if (simplex.empty()) panic_with(GjkError::empty_simplex());
  const Vector2 a = simplex.newest();
  Vector2 closest = a;
  if (simplex.size() == 2) {
    const Vector2 b = simplex[0];
    const EdgeClosest e = closest_on_edge(a, b);
    closest = e.point;
    reduce_to_edge(simplex, b, a, e.t);
  } else if (simplex.size() == 3) {
    const Vector2 p0 = simplex[0];
    const Vector2 p1 = simplex[1];
    const EdgeClosest e1 = closest_on_edge(a, p1);
    const EdgeClosest e0 = closest_on_edge(a, p0);
    const bool p1_wins = dot(e1.point, e1.point) < dot(e0.point, e0.point);
    const EdgeClosest& e = p1_wins ? e1 : e0;
    closest = e.point;
    reduce_to_edge(simplex, p1_wins ? p1 : p0, a, e.t);
  }
  direction = -closest;
  return closest;
}

// Each operand pair the header lists runs the same three templates.
#define VEMRA_CONVEX_PAIR(First, Second)                                    \
  bool convex_intersects(const First& first, const Second& second) {        \
    return intersects_impl(first, second);                                  \
  }                                                                         \
  Proximity convex_distance(const First& first, const Second& second) {     \
    return distance_impl(first, second);                                    \
  }                                                                         \
  double cast_axis(const First& first, const Second& second, Vector2 dir) { \
    return cast_axis_impl(first, second, dir);                              \
  }
VEMRA_CONVEX_PAIR(Rectangle, Polygon)
VEMRA_CONVEX_PAIR(Rectangle, PolygonF64)
VEMRA_CONVEX_PAIR(Polygon, Polygon)
VEMRA_CONVEX_PAIR(Polygon, PolygonF64)
VEMRA_CONVEX_PAIR(PolygonF64, PolygonF64)
#undef VEMRA_CONVEX_PAIR

// Two rectangles have a distance and a travel, but no convex_intersects.
Proximity convex_distance(const Rectangle& first, const Rectangle& second) {
  return distance_impl(first, second);
}

ConvexGap convex_gap(const PolygonF64& first, const PolygonF64& second) {
  return gap_impl(first, second);
}

double cast_axis(const Rectangle& first, const Rectangle& second, Vector2 dir) {
  return cast_axis_impl(first, second, dir);
}

double cast_axis_by_all_projections(const PolygonF64& first, const PolygonF64& second, Vector2 dir) {
  return cast_in_window(window_of(hull_of(first), hull_of(second), dir, false));
}

}  // namespace vemra
