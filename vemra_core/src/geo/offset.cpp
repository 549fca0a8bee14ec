#include "geo/offset.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/retraced_edges.hpp"
#include "geo/ring.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

namespace cb = clipper_bridge;

constexpr double kPi = 3.141592653589793;
constexpr double kMinArcStep = 0.001;
// Magnitudes that every 32-bit coordinate reaches (the most negative one
// goes a unit further).
constexpr double kMaxInt32 = 2147483647.0;

// The length of the shortest stretch of points that the contour repeats
// whole (its own length when it repeats nothing), by the prefix function.
size_t shortest_period(const ClipperLib::Path& path) {
  const size_t n = path.size();
  std::vector<size_t> border(n, 0);  // longest proper prefix of path[0..i] that is also its suffix
  for (size_t i = 1; i < n; ++i) {
    size_t k = border[i - 1];
    while (k > 0 && path[i] != path[k]) k = border[k - 1];
    if (path[i] == path[k]) ++k;
    border[i] = k;
  }
  const size_t period = n == 0 ? 0 : n - border[n - 1];
  return period > 0 && n % period == 0 ? period : n;
}

// The contours offset together: outer contours counter-clockwise, holes
// clockwise, already scaled. Taken over: a large contour is not copied to
// exchange its axes.
std::vector<PolygonF64> run_offset(ClipperLib::Paths paths, double delta, ClipperLib::JoinType join, double arc_step) {
  if (paths.empty() || std::isnan(delta)) return {};
  double scaled_delta = std::clamp(delta * cb::kScale, -cb::kMaxScaledDelta, cb::kMaxScaledDelta);

  // The library squares a corner when its mitre would reach beyond
  // MiterLimit × delta, i.e. when sin(angle / 2) < 1 / MiterLimit.
  double miter_limit = 1.0 / std::sin(kMinSharpAngle / 2.0);
  // The library rotates by a fixed angle a and rounds the step count of a
  // corner to nearest, so its last segment can span up to 1.5·a: aim at
  // a = 0.6 × arc_step. It derives a from the tolerance t as
  // a = 2·acos(1 − t/|delta|).
  double arc_tolerance = 0.0;
  if (join == ClipperLib::jtRound) {
    double step = std::isfinite(arc_step) ? std::max(arc_step, kMinArcStep) : kMinArcStep;
    double a = std::min(step * 0.6, kPi);
    arc_tolerance = std::fabs(scaled_delta) * (1.0 - std::cos(a / 2.0));
    // A zero tolerance would select the library's default of 0.25 units.
    if (!(arc_tolerance > 0.0)) arc_tolerance = 1e-300;
  }

  // As in overlay runs: the offsetter's own union sweeps a horizontal line,
  // so wide, flat contours are offset with x and y exchanged.
  const bool across = cb::sweep_across(paths, {});
  ClipperLib::Paths raw;
  try {
    ClipperLib::ClipperOffset offsetter(miter_limit, arc_tolerance);
    if (across) cb::exchange_axes(paths);
    offsetter.AddPaths(paths, join, ClipperLib::etClosedPolygon);
    offsetter.Execute(raw, scaled_delta);
  } catch (const ClipperLib::clipperException& e) {
    cb::library_failed(e.what());
  }
  if (across)
    for (ClipperLib::Path& p : raw)
      for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
  std::vector<ClipperLib::Path> flat;
  cb::flatten_paths(std::move(raw), flat);
  std::vector<PolygonF64> out;
  out.reserve(flat.size());
  for (const ClipperLib::Path& p : flat) out.push_back(PolygonF64::make(cb::from_scaled_path(p)));
  return out;
}

std::vector<PolygonF64> run_offset(const PolygonF64& polygon, double delta, ClipperLib::JoinType join,
                                   double arc_step) {
  if (polygon.vertices().size() < 3) return {};
  ClipperLib::Path path = cb::to_scaled_path(polygon.to_ccw());
  // A contour traced k times over encloses each point k times as often as
  // one pass, so one pass has the same region and the same offset, without
  // the k² crossings of the passes with each other.
  // Periods of fewer than 3 points (a spike walked back and forth) stay as
  // they are: they run back along themselves, and are read as their region
  // below.
  if (size_t period = shortest_period(path); period >= 3) path.resize(period);
  // Where a contour runs back along itself (a slit, a hair, the cut line to a
  // hole) it has no width, yet the offsetter would move the two sides apart
  // and open a channel or a bar there. Such a contour is offset as its
  // region, read as the offsetter reads its own raw result: the points it
  // winds around positively.
  if (cb::runs_back_along_itself(path)) {
    ClipperLib::Paths region;
    cb::run(ClipperLib::Paths{std::move(path)}, {}, ClipperLib::ctUnion, ClipperLib::pftPositive, region);
    return run_offset(std::move(region), delta, join, arc_step);
  }
  // Moved in: a braced list would copy the contour.
  ClipperLib::Paths paths;
  paths.push_back(std::move(path));
  return run_offset(std::move(paths), delta, join, arc_step);
}

// The united region of the contours, scaled for the offsetter. The union
// gives every outer contour counter-clockwise and every hole clockwise, which
// is what the offsetter reads holes from.
ClipperLib::Paths united_scaled(const std::vector<std::vector<Vertex>>& contours) {
  ClipperLib::Paths in;
  in.reserve(contours.size());
  for (const std::vector<Vertex>& c : contours) in.push_back(cb::to_int_path(c));
  ClipperLib::Paths out;
  cb::unite(in, out);
  const auto scale = static_cast<ClipperLib::cInt>(cb::kScale);
  for (ClipperLib::Path& p : out) {
    for (ClipperLib::IntPoint& q : p) q.X *= scale, q.Y *= scale;
  }
  return out;
}

PolygonF64 float_copy(const Polygon& polygon) {
  std::vector<Vector2> points;
  points.reserve(polygon.vertices().size());
  for (const Vertex& v : polygon.vertices()) points.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
  // The integer triangles are not carried into the float polygon.
  PolygonType type =
      polygon.polygon_type().is_concave() ? PolygonType::concave({}) : PolygonType{polygon.polygon_type().kind, {}};
  return PolygonF64::with_type(std::move(points), std::move(type));
}

std::vector<PolygonF64> offset_integer(const Polygon& polygon, int32_t delta, ClipperLib::JoinType join,
                                       double arc_step) {
  if (polygon.vertices().size() < 3) return {};
  PolygonF64 f = float_copy(polygon);
  if (delta == 0) {
    std::vector<PolygonF64> out;
    out.push_back(std::move(f));
    return out;
  }
  return run_offset(f, static_cast<double>(delta), join, arc_step);
}

// The ring as loops_cross reads it: without repeated points and without
// points in the middle of a straight stretch. False when the ring runs back
// along itself somewhere (a spike, which has no width).
bool straightened(std::span<const Vertex> ring, ClipperLib::Path& out) {
  using Point = ClipperLib::IntPoint;
  auto doubles_back = [](const Point& a, const Point& b, const Point& c) {
    return static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y) < 0;
  };
  auto straight = [](const Point& a, const Point& b, const Point& c) {
    return static_cast<__int128>(b.X - a.X) * (c.Y - b.Y) == static_cast<__int128>(b.Y - a.Y) * (c.X - b.X);
  };
  out.clear();
  for (const Vertex& v : ring) {
    const Point p(v.x, v.y);
    if (!out.empty() && out.back() == p) continue;
    while (out.size() >= 2 && straight(out[out.size() - 2], out.back(), p)) {
      if (doubles_back(out[out.size() - 2], out.back(), p)) return false;
      out.pop_back();
    }
    out.push_back(p);
  }
  // Where the ring closes: the last points against the first ones.
  size_t first = 0;
  while (out.size() - first >= 3) {
    const Point& a = out[out.size() - 2];
    const Point& b = out.back();
    const Point& c = out[first];
    const Point& d = out[first + 1];
    if (b == c) {
      out.pop_back();
    } else if (straight(a, b, c)) {
      if (doubles_back(a, b, c)) return false;
      out.pop_back();
    } else if (straight(b, c, d)) {
      if (doubles_back(b, c, d)) return false;
      ++first;
    } else {
      break;
    }
  }
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
  return out.size() >= 3;
}

}  // namespace

bool rounded_rings_sound(const std::vector<PolygonF64>& rings, const std::vector<std::vector<Vertex>>& rounded) {
  std::vector<ClipperLib::Path> loops(rings.size());
  for (size_t k = 0; k < rings.size(); ++k) {
    const int turns = ring_orientation(rounded[k]);
    if (turns == 0 || turns != (signed_area(rings[k].vertices()) > 0 ? 1 : -1)) return false;
    if (!straightened(rounded[k], loops[k])) return false;
  }
  return !cb::loops_cross(loops);
}

RoundedRings round_rings(const std::vector<PolygonF64>& rings) {
  RoundedRings out;
  out.rings.reserve(rings.size());
  bool on_grid = true;
  for (const PolygonF64& p : rings) {
    out.rings.push_back(round_from_centroid(p.vertices()));
    for (const Vector2& v : p.vertices())
      on_grid = on_grid && v.x == std::floor(v.x) && v.y == std::floor(v.y) && std::fabs(v.x) <= kMaxInt32 &&
                std::fabs(v.y) <= kMaxInt32;
  }
  // Whole numbers round to themselves: the rings are then the overlay
  // library's own, which only touch, and keep their area and turn.
  out.sound = on_grid || rounded_rings_sound(rings, out.rings);
  return out;
}

bool ring_sound(std::span<const Vertex> ring) {
  std::vector<ClipperLib::Path> loop(1);
  return ring_orientation(ring) != 0 && straightened(ring, loop[0]) && !cb::loops_cross(loop);
}

std::vector<Polygon> rounded_polygons(const std::vector<PolygonF64>& rings) {
  RoundedRings rounded = round_rings(rings);
  // The overlay takes the rounded rings as they are; its non-zero rule keeps
  // whatever a ring turned the wrong way still encloses, and it reroutes
  // through snap rounding should its own result cross.
  if (!rounded.sound) return run_int(std::move(rounded.rings), {}, BooleanRule::SubjectUnion);
  std::vector<Polygon> out;
  out.reserve(rounded.rings.size());
  for (std::vector<Vertex>& r : rounded.rings) out.push_back(Polygon::make(std::move(r)));
  return out;
}

std::vector<PolygonF64> offset_f64(const PolygonF64& polygon, double delta) {
  return run_offset(polygon, delta, ClipperLib::jtMiter, 0.0);
}

std::vector<PolygonF64> offset_rings_f64(const std::vector<PolygonF64>& rings, double delta) {
  ClipperLib::Paths paths;
  for (const PolygonF64& ring : rings)
    if (ring.vertices().size() >= 3) paths.push_back(cb::to_scaled_path(ring.vertices()));
  return run_offset(std::move(paths), delta, ClipperLib::jtMiter, 0.0);
}

std::vector<PolygonF64> offset_round_f64(const PolygonF64& polygon, double delta, double arc_step) {
  return run_offset(polygon, delta, ClipperLib::jtRound, arc_step);
}

std::vector<PolygonF64> offset_region(const std::vector<std::vector<Vertex>>& contours, double delta) {
  return run_offset(united_scaled(contours), delta, ClipperLib::jtMiter, 0.0);
}

std::vector<PolygonF64> offset_region_round(const std::vector<std::vector<Vertex>>& contours, double delta,
                                            double arc_step) {
  return run_offset(united_scaled(contours), delta, ClipperLib::jtRound, arc_step);
}

std::vector<PolygonF64> offset_polygon_round(const Polygon& polygon, int32_t delta, double arc_step) {
  return offset_integer(polygon, delta, ClipperLib::jtRound, arc_step);
}

std::vector<PolygonF64> offset_polygon(const Polygon& polygon, int32_t delta) {
  return offset_integer(polygon, delta, ClipperLib::jtMiter, 0.0);
}

std::vector<Shape> offset_shape(const Shape& shape, int32_t delta) {
  std::vector<Shape> out;
  switch (shape.kind()) {
    case Shape::Kind::Path:
      break;
    case Shape::Kind::Rectangle: {
      const Rectangle& r = shape.rectangle();
      // Saturating: a rectangle grown past the coordinate range stops at its
      // edge instead of wrapping around into an inverted one.
      Vertex ll{saturating_sub(r.lower_left.x, delta), saturating_sub(r.lower_left.y, delta)};
      Vertex ur{saturating_add(r.upper_right.x, delta), saturating_add(r.upper_right.y, delta)};
      if (ll.x < ur.x && ll.y < ur.y) out.emplace_back(Rectangle::make(ll, ur));
      break;
    }
    case Shape::Kind::Polygon:
      for (Polygon& p : rounded_polygons(offset_polygon(shape.polygon(), delta))) out.emplace_back(std::move(p));
      break;
  }
  return out;
}

std::vector<Vertex> round_from_centroid(const std::vector<Vector2>& points) {
  std::vector<Vertex> out;
  if (points.empty()) return out;
  double sx = 0.0, sy = 0.0;
  for (const Vector2& p : points) {
    sx += p.x;
    sy += p.y;
  }
  double n = static_cast<double>(points.size());
  double cx = sx / n, cy = sy / n;
  out.reserve(points.size());
  for (const Vector2& p : points) {
    double x = p.x >= cx ? std::ceil(p.x) : std::floor(p.x);
    double y = p.y >= cy ? std::ceil(p.y) : std::floor(p.y);
    out.push_back({saturate_i32(x), saturate_i32(y)});
  }
  return out;
}

}  // namespace vemra
