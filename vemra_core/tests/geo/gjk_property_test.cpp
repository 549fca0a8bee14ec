// Randomized cross-checks of the convex proximity code against brute force:
// edge-to-edge distances, the overlay library's intersection, and an exact
// ray cast through the explicit Minkowski difference.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/proximity.hpp"

namespace vemra {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using Points = std::vector<Vector2>;

// Deterministic on every standard library (the std distributions are not).
class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}
  int32_t between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(engine_() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  std::mt19937 engine_;
};

int64_t cross(Vertex o, Vertex a, Vertex b) {
  return int64_t{a.x - o.x} * (b.y - o.y) - int64_t{a.y - o.y} * (b.x - o.x);
}

// Counter-clockwise hull without collinear points (monotone chain).
std::vector<Vertex> convex_hull(std::vector<Vertex> pts) {
  std::sort(pts.begin(), pts.end(), [](Vertex a, Vertex b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return pts;
  std::vector<Vertex> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// A convex ring of 3 to 10 vertices around a random centre, in either
// orientation and from any start vertex.
std::vector<Vertex> random_convex(Rng& rng) {
  for (;;) {
    const int32_t cx = rng.between(-30, 30), cy = rng.between(-30, 30);
    const int32_t rx = rng.between(1, 20), ry = rng.between(1, 20);
    std::vector<Vertex> pts;
    const int n = rng.between(3, 12);
    for (int i = 0; i < n; ++i) pts.push_back({cx + rng.between(-rx, rx), cy + rng.between(-ry, ry)});
    std::vector<Vertex> hull = convex_hull(pts);
    if (hull.size() < 3) continue;
    if (rng.between(0, 1) == 1) std::reverse(hull.begin(), hull.end());
    std::rotate(hull.begin(), hull.begin() + rng.between(0, static_cast<int32_t>(hull.size()) - 1), hull.end());
    return hull;
  }
}

Points to_points(const std::vector<Vertex>& v, double scale) {
  Points out;
  for (const Vertex& p : v) out.push_back({p.x * scale, p.y * scale});
  return out;
}

double point_segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double orient(Vector2 o, Vector2 a, Vector2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segments_cross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  const double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Smallest distance between any edge of a and any edge of b.
double brute_edge_distance(const Points& a, const Points& b) {
  double best = kInf;
  for (size_t i = 0; i < a.size(); ++i) {
    const Vector2 a0 = a[i], a1 = a[(i + 1) % a.size()];
    for (size_t j = 0; j < b.size(); ++j) {
      const Vector2 b0 = b[j], b1 = b[(j + 1) % b.size()];
      if (segments_cross(a0, a1, b0, b1)) return 0.0;
      best = std::min({best, point_segment_distance(a0, b0, b1), point_segment_distance(a1, b0, b1),
                       point_segment_distance(b0, a0, a1), point_segment_distance(b1, a0, a1)});
    }
  }
  return best;
}

double ring_area(const Points& v) {
  double s = 0;
  for (size_t i = 0; i < v.size(); ++i) s += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
  return 0.5 * s;
}

// The float overlay: the integer one would snap a thin overlap onto the grid
// and lose it.
bool clipper_overlap(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
  const std::vector<PolygonF64> pieces = run_f64({to_points(a, 1.0)}, {to_points(b, 1.0)}, BooleanRule::Intersection);
  double area = 0;
  for (const PolygonF64& p : pieces) area += ring_area(p.vertices());
  return area > 0;
}

// Interval of t for which a moved by t·dir overlaps b with positive area:
// the ray −t·dir through the interior of the explicit Minkowski difference.
struct Interval {
  double in = kInf;
  double out = -kInf;
  bool exists() const { return in < out && out > 0; }
};

Interval overlap_interval(const std::vector<Vertex>& a, const std::vector<Vertex>& b, Vector2 dir) {
  std::vector<Vertex> diff;
  for (const Vertex& p : a) {
    for (const Vertex& q : b) diff.push_back({p.x - q.x, p.y - q.y});
  }
  const std::vector<Vertex> hull = convex_hull(diff);
  Interval r{0.0, kInf};
  for (size_t k = 0; k < hull.size(); ++k) {
    const Vertex p = hull[k], q = hull[(k + 1) % hull.size()];
    const double ex = q.x - p.x, ey = q.y - p.y;
    // Strictly left of the edge: alpha·t + beta > 0.
    const double alpha = -(ex * dir.y - ey * dir.x);
    const double beta = -(ex * p.y - ey * p.x);
    if (alpha > 0) {
      r.in = std::max(r.in, -beta / alpha);
    } else if (alpha < 0) {
      r.out = std::min(r.out, -beta / alpha);
    } else if (!(beta > 0)) {
      return Interval{};
    }
  }
  return r;
}

// a turned half round a point of its boundary, then nudged by up to one DBU:
// through a vertex the two meet at that corner, through the middle of an edge
// they share the edge; the nudge makes near misses and slight overlaps.
std::vector<Vertex> mirrored_neighbour(const std::vector<Vertex>& a, Rng& rng) {
  const size_t k = static_cast<size_t>(rng.between(0, static_cast<int32_t>(a.size()) - 1));
  const Vertex p = a[k];
  const Vertex q = rng.between(0, 1) == 1 ? a[(k + 1) % a.size()] : p;
  const int32_t nx = rng.between(-1, 1), ny = rng.between(-1, 1);
  std::vector<Vertex> b;
  for (const Vertex& v : a) b.push_back({p.x + q.x - v.x + nx, p.y + q.y - v.y + ny});
  return b;
}

std::string ring_text(const std::vector<Vertex>& v) {
  std::string s;
  for (const Vertex& p : v) s += fmt::format("({},{})", p.x, p.y);
  return s;
}

struct Counts {
  int overlapping = 0, touching = 0, separated = 0, finite_travels = 0;
};

// One pair, measured through the integer and the float code paths.
void check_pair(const std::vector<Vertex>& va, const std::vector<Vertex>& vb, Counts& counts, const std::string& what) {
  const Polygon a = Polygon::make(va), b = Polygon::make(vb);
  const PolygonF64 fa = PolygonF64::make(to_points(va, 1.0)), fb = PolygonF64::make(to_points(vb, 1.0));
  const bool overlap = clipper_overlap(va, vb);
  const double brute = brute_edge_distance(to_points(va, 1.0), to_points(vb, 1.0));

  const Proximity r = convex_distance(a, b);
  EXPECT_EQ(convex_distance(a, fb), r) << what;
  EXPECT_EQ(convex_distance(fa, fb), r) << what;
  // The gap alone is what the full measure finds, travels aside.
  const ConvexGap gap = convex_gap(fa, fb);
  EXPECT_EQ(gap.kind, r.kind) << what;
  EXPECT_EQ(gap.offset, r.offset) << what;
  EXPECT_EQ(gap.distance, r.distance) << what;
  EXPECT_EQ(convex_intersects(a, b), overlap) << what;
  EXPECT_EQ(convex_intersects(fa, fb), overlap) << what;

  if (overlap) {
    ++counts.overlapping;
    EXPECT_TRUE(r.is_overlapping()) << what << " " << debug_text(r);
    return;
  }
  if (brute < 1e-4) {
    ++counts.touching;
    EXPECT_TRUE(r.is_touching()) << what << " " << debug_text(r);
    return;
  }
  ++counts.separated;
  ASSERT_TRUE(r.is_separated()) << what << " brute " << brute;
  EXPECT_NEAR(r.distance, brute, 1e-6) << what;
  EXPECT_NEAR(std::hypot(r.offset.x, r.offset.y), r.distance, 1e-9) << what;

  // Each travel: the first positive-area contact along its direction, reached
  // within the bisection bracket, and nothing ever met the other way.
  const double travel[2] = {r.axis_travel.x, r.axis_travel.y};
  for (int axis = 0; axis < 2; ++axis) {
    const double sign = std::signbit(travel[axis]) ? -1.0 : 1.0;
    const Vector2 dir = axis == 0 ? Vector2{sign, 0} : Vector2{0, sign};
    const Vector2 back = {-dir.x, -dir.y};
    const Interval ahead = overlap_interval(va, vb, dir);
    EXPECT_FALSE(overlap_interval(va, vb, back).exists()) << what << " axis " << axis;
    if (!ahead.exists()) {
      EXPECT_TRUE(std::isinf(travel[axis])) << what << " axis " << axis << " travel " << travel[axis];
      continue;
    }
    // A ray that only grazes a corner of the difference may fall within the
    // tolerance band either way.
    if (ahead.out - ahead.in < 1e-3) continue;
    ++counts.finite_travels;
    const double got = std::fabs(travel[axis]);
    EXPECT_GE(got, ahead.in) << what << " axis " << axis;
    EXPECT_LE(got, ahead.in + 3e-4) << what << " axis " << axis << " travel " << travel[axis];
  }
}

TEST(ConvexProximityProperty, random_convex_pairs_agree_with_brute_force) {
  Rng rng(20240611);
  Counts counts;
  for (int i = 0; i < 3000; ++i) {
    const std::vector<Vertex> a = random_convex(rng);
    const std::vector<Vertex> b = i % 3 == 0 ? random_convex(rng) : mirrored_neighbour(a, rng);
    check_pair(a, b, counts, fmt::format("pair {}: {} / {}", i, ring_text(a), ring_text(b)));
    if (::testing::Test::HasFailure()) return;
  }
  // Every outcome must be exercised often, or the test proves little.
  EXPECT_GT(counts.overlapping, 300);
  EXPECT_GT(counts.touching, 300);
  EXPECT_GT(counts.separated, 300);
  EXPECT_GT(counts.finite_travels, 300);
}

}  // namespace
}  // namespace vemra
