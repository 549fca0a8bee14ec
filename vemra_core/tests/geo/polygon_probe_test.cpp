#include "geo/polygon_probe.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "geo/boolean.hpp"
#include "geo/containment.hpp"
#include "geo/f64_polygons.hpp"
#include "rings.hpp"

namespace vemra {
namespace {

using test::poly;

std::vector<Vector2> square(double x, double y, double s) {
  return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}

// The four half-square triangles, each counter-clockwise.
std::array<std::vector<Vector2>, 4> halves(double x, double y, double s) {
  const double x1 = x + s, y1 = y + s;
  return {{{{x, y}, {x1, y}, {x1, y1}},
           {{x1, y1}, {x, y1}, {x, y}},
           {{x1, y}, {x1, y1}, {x, y1}},
           {{x, y}, {x1, y}, {x, y1}}}};
}

// A star-shaped ring of n vertices at random radii around (c, c).
PolygonF64 random_star(std::mt19937& rng, int n, double c, double r_min, double r_max, bool integral) {
  std::uniform_real_distribution<double> radius(r_min, r_max);
  std::vector<Vector2> v;
  for (int k = 0; k < n; ++k) {
    const double t = 6.283185307179586 * k / n;
    const double r = radius(rng);
    Vector2 p{c + r * std::cos(t), c + r * std::sin(t)};
    if (integral) p = {std::round(p.x), std::round(p.y)};
    v.push_back(p);
  }
  return poly(std::move(v));
}

// Random integer vertices: the ring crosses itself.
PolygonF64 random_tangle(std::mt19937& rng, int n, int extent) {
  std::uniform_int_distribution<int> coord(0, extent);
  std::vector<Vector2> v;
  for (int k = 0; k < n; ++k) v.push_back({double(coord(rng)), double(coord(rng))});
  return poly(std::move(v));
}

struct Counts {
  int overlaps = 0, apart = 0, covered = 0, outside = 0;
};

// Every probe answer against the straightforward test, for random squares
// on whole units (so that many touch the polygon's edges and corners) and
// their half-square triangles.
// With `near_edges`, the squares lie within 24 DBU of a random point of a
// random edge instead (for large polygons, whose long edges are indexed in
// stretches).
void check_against_overlay(const PolygonF64& polygon, std::mt19937& rng, int lo, int hi, int tries,
                           const std::string& name, Counts& counts, bool near_edges = false) {
  const PolygonProbe probe(polygon);
  const PolygonProbe reference(polygon, false);
  const PreparedPolygon prepared(polygon);
  std::uniform_int_distribution<int> corner(lo, hi);
  std::uniform_int_distribution<int> size_log(0, 4);
  std::uniform_int_distribution<size_t> edge(0, polygon.vertices().size() - 1);
  std::uniform_real_distribution<double> along(0.0, 1.0);
  std::uniform_int_distribution<int> offset(-24, 8);
  for (int i = 0; i < tries; ++i) {
    double x = corner(rng), y = corner(rng);
    const double s = double(1 << size_log(rng));
    if (near_edges) {
      const std::vector<Vector2>& v = polygon.vertices();
      const size_t k = edge(rng);
      const Vector2 a = v[k], b = v[(k + 1) % v.size()];
      const double t = along(rng);
      x = std::floor(a.x + (b.x - a.x) * t) + offset(rng);
      y = std::floor(a.y + (b.y - a.y) * t) + offset(rng);
    }
    std::vector<std::vector<Vector2>> pieces{square(x, y, s)};
    for (auto& t : halves(x, y, s)) pieces.push_back(t);
    const bool outside = probe.square_outside(x, y, s);
    counts.outside += outside;
    for (const std::vector<Vector2>& piece : pieces) {
      const bool overlay = polygons_overlap_f64(poly(piece), polygon);
      const bool covered = polygon_covers_prepared_slice(prepared, piece);
      ASSERT_EQ(probe.overlaps(piece), overlay) << name << ": " << test::ring_text(piece);
      ASSERT_EQ(probe.covers(piece), covered) << name << ": " << test::ring_text(piece);
      ASSERT_EQ(probe.touches(piece), reference.touches(piece)) << name << ": " << test::ring_text(piece);
      if (outside) {
        ASSERT_FALSE(overlay) << name << ": " << test::ring_text(piece);
        ASSERT_FALSE(covered) << name << ": " << test::ring_text(piece);
      }
      (overlay ? counts.overlaps : counts.apart)++;
      counts.covered += covered;
    }
  }
}

TEST(PolygonProbe, local_tests_agree_with_the_overlay_and_the_scans_on_random_polygons_and_squares) {
  std::mt19937 rng(2024);
  Counts total;
  for (int round = 0; round < 8; ++round) {
    // Concave, float vertices, enough edges for the indexed point test.
    check_against_overlay(random_star(rng, 90, 40.0, 12.0, 36.0, false), rng, -6, 84, 300, "float star", total);
    // Integer vertices: edges run along square sides and through corners.
    check_against_overlay(random_star(rng, 24, 40.0, 10.0, 36.0, true), rng, -6, 84, 300, "integer star", total);
    // Convex: the fan point test.
    check_against_overlay(random_star(rng, 40, 40.0, 30.0, 30.0, false), rng, -6, 84, 200, "convex", total);
    // Large, with long slanted edges.
    check_against_overlay(random_star(rng, 9, 3000.0, 1000.0, 2900.0, false), rng, 0, 6000, 300, "large star", total,
                          true);
    // Self-crossing rings: windings of both signs and of 2.
    check_against_overlay(random_tangle(rng, 9, 40), rng, -4, 44, 300, "tangle", total);
  }
  // The table reaches every outcome.
  EXPECT_GT(total.overlaps, 1000);
  EXPECT_GT(total.apart, 1000);
  EXPECT_GT(total.covered, 200);
  EXPECT_GT(total.outside, 100);
}

TEST(PolygonProbe, zero_width_cuts_and_spikes_are_judged_by_the_fill_around_them) {
  struct Case {
    const char* name;
    PolygonF64 polygon;
    std::vector<Vector2> piece;
    bool overlaps;
  };
  // A square with a zero-width spike out to x = 40 along y = 10.
  const PolygonF64 spike = poly({{0, 0}, {20, 0}, {20, 10}, {40, 10}, {20, 10}, {20, 20}, {0, 20}});
  // A ring [0,40]² around the hole [10,30]², joined by a cut along y = 20:
  // material lies on both sides of the cut.
  const PolygonF64 keyhole = poly({{0, 0},
                                   {40, 0},
                                   {40, 40},
                                   {0, 40},
                                   {0, 20},
                                   {10, 20},
                                   {10, 30},
                                   {30, 30},
                                   {30, 10},
                                   {10, 10},
                                   {10, 20},
                                   {0, 20}});
  // Two copies of a square, one turned the other way: no fill at all.
  const PolygonF64 cancelled = poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 10}, {10, 10}, {10, 0}});
  const std::vector<Case> cases = {
      {"spike alone", spike, square(28, 8, 4), false},
      {"spike and body", spike, square(18, 8, 4), true},
      {"spike along a side", spike, square(28, 10, 4), false},
      {"cut in the material", keyhole, square(2, 18, 4), true},
      {"hole", keyhole, square(14, 14, 4), false},
      {"cancelled copies", cancelled, square(2, 2, 4), false},
      {"cancelled copies, across the edge", cancelled, square(8, 2, 4), false},
      {"touching along an edge", spike, square(-4, 4, 4), false},
      {"touching at a corner", spike, square(-4, -4, 4), false},
  };
  for (const Case& c : cases) {
    const PolygonProbe probe(c.polygon);
    EXPECT_EQ(polygons_overlap_f64(poly(c.piece), c.polygon), c.overlaps) << c.name;
    EXPECT_EQ(probe.overlaps(c.piece), c.overlaps) << c.name;
  }
}

TEST(PolygonProbe, squares_far_from_the_edges_are_outside_only_when_the_polygon_misses_them) {
  const PolygonF64 ring = poly({{0, 0},
                                {100, 0},
                                {100, 100},
                                {0, 100},
                                {0, 50},
                                {40, 50},
                                {40, 60},
                                {60, 60},
                                {60, 40},
                                {40, 40},
                                {40, 50},
                                {0, 50}});
  const PolygonProbe probe(ring);
  EXPECT_TRUE(probe.square_outside(43, 43, 14));   // in the hole, 3 DBU from its sides
  EXPECT_FALSE(probe.square_outside(42, 42, 16));  // 2 DBU from them: too near to be sure
  EXPECT_FALSE(probe.square_outside(10, 10, 8));   // in the material
  EXPECT_TRUE(probe.square_outside(200, 200, 64));
  EXPECT_FALSE(probe.square_outside(-100, -100, 400));  // holds the whole polygon
  // The long edge of a large triangle has a box over squares far from it.
  const PolygonProbe triangle(poly({{0, 0}, {1000, 0}, {0, 1000}}));
  EXPECT_TRUE(triangle.square_outside(700, 700, 16));
  EXPECT_FALSE(triangle.square_outside(496, 496, 8));  // the edge passes through it
  EXPECT_FALSE(triangle.square_outside(499, 503, 1));  // within 2 DBU of the edge
  EXPECT_FALSE(triangle.square_outside(400, 400, 8));  // inside
  // A pentagram counts as convex, but its point test is no fill test: its
  // middle is filled twice over although the fan test finds it outside.
  std::vector<Vector2> star;
  for (int k = 0; k < 5; ++k) {
    const double t = 6.283185307179586 * (2 * k) / 5 + 1.5707963267948966;
    star.push_back({500 + 400 * std::cos(t), 500 + 400 * std::sin(t)});
  }
  const PolygonProbe pentagram(poly(star));
  EXPECT_FALSE(pentagram.square_outside(490, 490, 20));
  EXPECT_TRUE(pentagram.overlaps(square(490, 490, 20)));
  EXPECT_TRUE(polygons_overlap_f64(poly(square(490, 490, 20)), poly(star)));
  // Non-finite coordinates: nothing is sure, and the overlay answers.
  const PolygonF64 broken = poly({{0, 0}, {NAN, 0}, {10, 10}, {0, 10}});
  EXPECT_FALSE(PolygonProbe(broken).square_outside(100, 100, 4));
}

}  // namespace
}  // namespace vemra
