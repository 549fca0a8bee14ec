/*
 * Checks the point-in-polygon, coverage and multi-ring containment routines against hand-picked
 * answers and against each other. Point cases run each ring in both windings, and a shared helper
 * requires the winding test, the convex test and two PreparedPolygon builds (unclassified, and
 * forced to a concave type) to agree. Coverage cases compare polygon_covers with
 * polygon_covers_prepared_slice. PreparedRings is built twice, by default and with a second
 * argument false, and the two must answer alike on many generated points, with counts showing both
 * answers occur.
 */
#include "geo/containment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geo/printers.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

using Points = std::vector<Vector2>;

// Width of the band around the boundary that counts as inside: 5e-7 beyond an edge is inside, 1e-5
// is not.
constexpr double kTol = 1e-6;
// A NaN in either coordinate must make every test answer false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the ring by value so the caller's ring is unchanged. It gives the same shape in the
// opposite winding.
Points reversed(Points p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// Counter-clockwise 10 by 10 square with one corner at the origin.
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// Vertices sit on the axes at distance 10, so the line y = 0 passes through two vertices and y =
// 10 only touches the top one.
const Points kDiamond = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}};

// All three point tests must agree on a convex ring.
void expect_all_tests(const Points& ring, double x, double y, bool inside, const char* what) {
  EXPECT_EQ(point_in_polygon(ring, x, y, kTol), inside) << what << " winding (" << x << ", " << y << ")";
  EXPECT_EQ(point_in_convex_polygon(ring, x, y, kTol), inside) << what << " convex (" << x << ", " << y << ")";
  // An unclassified polygon whose ring is convex, so the prepared polygon takes its convex path.
  EXPECT_EQ(PreparedPolygon(PolygonF64::make(ring)).contains(x, y, kTol), inside)
      << what << " prepared (" << x << ", " << y << ")";
  // A concave type with no pieces makes is_convex false even for a convex ring, so this runs the
  // prepared winding path on the same ring.
  EXPECT_EQ(PreparedPolygon(PolygonF64::with_type(ring, PolygonType::concave({}))).contains(x, y, kTol), inside)
      << what << " prepared winding (" << x << ", " << y << ")";
}

TEST(PointContainment, boundary_and_band_count_as_inside_for_every_test) {
  struct Case {
    double x, y;
    bool inside;
  };
  // (5, -5e-7) lies half of kTol below the bottom edge and counts as inside; (5, -1e-5) lies ten
  // times kTol below and does not.
  const std::vector<Case> cases = {
      {5, 5, true},     {0, 0, true},      {10, 10, true},    {5, 0, true},     {10, 7, true},
      {5, -5e-7, true}, {-5e-7, 5, true},  {5, -1e-5, false}, {11, 5, false},   {-1, -1, false},
      {10.5, 0, false}, {-0.5, 10, false}, {kNaN, 5, false},  {5, kNaN, false},
  };
  for (const Points& ring : {kSquare, reversed(kSquare)})
    for (const Case& c : cases) expect_all_tests(ring, c.x, c.y, c.inside, "square");
}

TEST(PointContainment, winding_counts_a_line_through_vertices_once_or_not_at_all) {
  for (const Points& ring : {kDiamond, reversed(kDiamond)}) {
    EXPECT_TRUE(point_in_polygon(ring, 5, 0, kTol));
    EXPECT_FALSE(point_in_polygon(ring, 20, 0, kTol));   // the line runs through two vertices
    EXPECT_FALSE(point_in_polygon(ring, 20, 10, kTol));  // the line only touches the top vertex
    EXPECT_FALSE(point_in_polygon(ring, -20, 0, kTol));
    // (-9, 0) lies 1 inside the left vertex, on the same line that passes through two vertices.
    EXPECT_TRUE(point_in_polygon(ring, -9, 0, kTol));
  }
  // An empty ring contains nothing.
  EXPECT_FALSE(point_in_polygon({}, 0, 0, kTol));
}

// A single point or a two-point segment yields false even for a point on it.
TEST(PointContainment, convex_test_needs_three_vertices) {
  EXPECT_FALSE(point_in_convex_polygon({{1, 1}}, 1, 1, kTol));
  EXPECT_FALSE(point_in_convex_polygon({{0, 0}, {4, 0}}, 2, 0, kTol));
  Points tri = {{0, 0}, {4, 0}, {0, 4}};
  for (const Points& ring : {tri, reversed(tri)}) {
    EXPECT_TRUE(point_in_convex_polygon(ring, 1, 1, kTol));
    EXPECT_TRUE(point_in_convex_polygon(ring, 2, 2, kTol));
    // (3, 3) has x + y = 6, past the hypotenuse x + y = 4.
    EXPECT_FALSE(point_in_convex_polygon(ring, 3, 3, kTol));
  }
}

// Steps of 0.5 are exact in binary, so the 25 by 25 grid lands exactly on the edges, the vertices
// and the corner cuts of the octagon, where the band decides.
TEST(PointContainment, convex_test_agrees_with_winding_on_a_many_sided_ring) {
  Points octagon = {{3, 0}, {7, 0}, {10, 3}, {10, 7}, {7, 10}, {3, 10}, {0, 7}, {0, 3}};
  for (const Points& ring : {octagon, reversed(octagon)})
    for (double x = -1; x <= 11; x += 0.5)
      for (double y = -1; y <= 11; y += 0.5)
        EXPECT_EQ(point_in_convex_polygon(ring, x, y, kTol), point_in_polygon(ring, x, y, kTol)) << x << ", " << y;
}

TEST(PointContainment, points_beyond_the_first_or_closing_fan_edge_on_its_line_are_outside) {
  // From apex (0, 0): first edge along +x, closing edge along +y.
  for (const Points& ring : {kSquare, reversed(kSquare)}) {
    // (12, 0) is on the line of the first fan edge but 2 past its end, so being on the edge's line
    // alone must not count as inside.
    EXPECT_FALSE(point_in_convex_polygon(ring, 12, 0, kTol));
    EXPECT_FALSE(point_in_convex_polygon(ring, -2, 0, kTol));
    EXPECT_FALSE(point_in_convex_polygon(ring, 0, 12, kTol));
    EXPECT_FALSE(point_in_convex_polygon(ring, 0, -2, kTol));
  }
}

TEST(PointContainment, clockwise_ring_with_collinear_start_contains_centre) {
  // The first three vertices are collinear, so the first turn has a zero cross product. The ring
  // runs clockwise.
  Points ring = {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}};
  expect_all_tests(ring, 5, 5, true, "collinear start cw");
  expect_all_tests(ring, 15, 5, false, "collinear start cw");
  // (0, 7) lies on the collinear run the ring starts with.
  expect_all_tests(ring, 0, 7, true, "collinear start cw");
}

TEST(PointContainment, boundary_points_on_collinear_runs_at_the_apex_are_inside) {
  struct Case {
    const char* name;
    Points ring;
  };
  // The first vertex is the apex. The cases put a collinear run next to it, place it midway along
  // an edge, or repeat it to make a zero-length first edge.
  const std::vector<Case> cases = {
      {"run after the apex", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"run before the apex", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}},
      {"apex inside a straight edge", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"repeated apex", {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}},
  };
  for (const Case& c : cases) {
    for (const Points& ring : {c.ring, reversed(c.ring)}) {
      // Points on the bottom and left edges on both sides of the extra vertices, the centre and
      // the far corner.
      for (Vector2 p : {Vector2{7, 0}, Vector2{2, 0}, Vector2{0, 2}, Vector2{0, 7}, Vector2{5, 5}, Vector2{10, 10}})
        expect_all_tests(ring, p.x, p.y, true, c.name);
      // Points on the lines of the bottom and left edges past the square, plus one just below the
      // bottom edge.
      for (Vector2 p : {Vector2{12, 0}, Vector2{-2, 0}, Vector2{0, -2}, Vector2{5, -1}, Vector2{0, 12}})
        expect_all_tests(ring, p.x, p.y, false, c.name);
    }
  }
}

TEST(PointContainment, ring_without_area_holds_only_its_boundary) {
  // The ring goes out and back along the x axis and has no area. Only points on the segment from 0
  // to 10 (within the band) count.
  Points line = {{0, 0}, {5, 0}, {10, 0}, {5, 0}};
  EXPECT_TRUE(point_in_convex_polygon(line, 7, 0, kTol));
  EXPECT_FALSE(point_in_convex_polygon(line, 7, 1, kTol));
  EXPECT_FALSE(point_in_convex_polygon(line, 11, 0, kTol));
}

// An explicit type decides: a concave type over a square is not convex, and a convex type over an
// L is. Only unclassified polygons are judged by their turns, where collinear runs, a single point
// and clockwise order still count as convex.
TEST(PreparedPolygonTest, convexity_follows_the_type_then_the_turns) {
  Points l_shape = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  struct Case {
    const char* name;
    PolygonF64 polygon;
    bool convex;
  };
  const std::vector<Case> cases = {
      {"concave type over a convex ring", PolygonF64::with_type(kSquare, PolygonType::concave({})), false},
      {"convex type over a concave ring", PolygonF64::with_type(l_shape, PolygonType::convex()), true},
      {"unclassified triangle", PolygonF64::make({{0, 0}, {1, 0}, {0, 1}}), true},
      {"unclassified single point", PolygonF64::make({{3, 3}}), true},
      {"unclassified L", PolygonF64::make(l_shape), false},
      {"unclassified with collinear vertices", PolygonF64::make({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), true},
      {"unclassified clockwise", PolygonF64::make(reversed(kSquare)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreparedPolygon(c.polygon).is_convex(), c.convex) << c.name;
    // counts_as_convex must give the same answer as the prepared polygon.
    EXPECT_EQ(counts_as_convex(c.polygon), c.convex) << c.name;
  }
}

TEST(PreparedPolygonTest, edges_close_the_ring) {
  PreparedPolygon p(PolygonF64::make({{0, 0}, {4, 0}, {4, 3}}));
  ASSERT_EQ(p.edges().size(), 3u);
  // Edge i runs from vertex i to vertex i + 1, and the last edge wraps back to vertex 0.
  EXPECT_EQ(p.edges()[2].start, (Vector2{4, 3}));
  EXPECT_EQ(p.edges()[2].end, (Vector2{0, 0}));
  EXPECT_EQ(p.edges()[2].delta, (Vector2{-4, -3}));
  // |-4| + |-3| = 7.
  EXPECT_EQ(p.edges()[2].manhattan_length, 7.0);
  EXPECT_EQ(p.vertices().size(), 3u);

  // A single vertex still gives one edge, of zero length.
  PreparedPolygon one(PolygonF64::make({{1, 1}}));
  ASSERT_EQ(one.edges().size(), 1u);
  EXPECT_EQ(one.edges()[0].manhattan_length, 0.0);
  PreparedPolygon none(PolygonF64::make({}));
  EXPECT_TRUE(none.edges().empty());
  // An empty ring contains nothing on either the convex path or the forced winding path.
  EXPECT_FALSE(none.contains(0, 0, kTol));
  EXPECT_FALSE(PreparedPolygon(PolygonF64::with_type({}, PolygonType::concave({}))).contains(0, 0, kTol));
}

TEST(Coverage, convex_polygon_covers_itself_but_a_u_whose_average_is_in_the_notch_does_not) {
  PolygonF64 sq = PolygonF64::make(kSquare);
  EXPECT_TRUE(polygon_covers(sq, sq));
  PolygonF64 u = PolygonF64::make({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 5}, {10, 5}, {10, 30}, {0, 30}});
  // The U's vertex average is (120 / 8, 130 / 8) = (15, 16.25). That point is in the notch between
  // x = 10 and 20 above y = 5, so the U does not cover itself.
  EXPECT_FALSE(polygon_covers(u, u));
}

TEST(Coverage, touching_from_inside_is_covered_but_crossing_a_notch_is_not) {
  PolygonF64 sq = PolygonF64::make(kSquare);
  EXPECT_TRUE(polygon_covers(sq, PolygonF64::make({{0, 2}, {5, 2}, {5, 8}, {0, 8}})));  // along an edge
  EXPECT_TRUE(polygon_covers(sq, PolygonF64::make({{0, 0}, {10, 10}, {0, 10}})));       // at vertices
  // This rectangle reaches x = 15, past the square's right edge at 10.
  EXPECT_FALSE(polygon_covers(sq, PolygonF64::make({{5, 5}, {15, 5}, {15, 8}, {5, 8}})));

  // A U open at the top: both ends of the inner edge lie in the arms, the
  // edge crosses the notch.
  PolygonF64 u = PolygonF64::make({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
  // The block's corners at x = 5 and x = 25 lie in the left and right arms, but its edges at y =
  // 20 and 25 cross the notch, which is open from x = 10 to 20 above y = 10.
  EXPECT_FALSE(polygon_covers(u, PolygonF64::make({{5, 20}, {25, 20}, {25, 25}, {5, 25}})));
  // The block lies in the base, below the notch's floor at y = 10.
  EXPECT_TRUE(polygon_covers(u, PolygonF64::make({{2, 2}, {28, 2}, {28, 8}, {2, 8}})));
}

TEST(Coverage, empty_polygons) {
  PolygonF64 sq = PolygonF64::make(kSquare);
  PolygonF64 empty = PolygonF64::make({});
  // Coverage is false whenever either polygon is empty.
  EXPECT_FALSE(polygon_covers(sq, empty));
  EXPECT_FALSE(polygon_covers(empty, sq));
  EXPECT_FALSE(polygon_covers(empty, empty));

  PreparedPolygon convex(sq);
  PreparedPolygon concave(PolygonF64::with_type(kSquare, PolygonType::concave({})));
  // An empty slice is covered by a convex prepared polygon but not by one typed concave. Nothing
  // is covered by an empty polygon.
  EXPECT_TRUE(polygon_covers_prepared_slice(convex, {}));
  EXPECT_FALSE(polygon_covers_prepared_slice(concave, {}));
  EXPECT_FALSE(polygon_covers_prepared_slice(PreparedPolygon(empty), {{0, 0}}));
}

TEST(Coverage, prepared_slice_matches_plain_coverage) {
  PolygonF64 u = PolygonF64::make({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
  PreparedPolygon prepared(u);
  ASSERT_FALSE(prepared.is_convex());
  const std::vector<Points> blocks = {
      {{5, 20}, {25, 20}, {25, 25}, {5, 25}},  // crosses the notch
      {{2, 2}, {28, 2}, {28, 8}, {2, 8}},      // in the base
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}},    // touching along edges
      {{12, 12}, {18, 12}, {18, 18}},          // in the notch
      {{22, 12}, {28, 12}, {28, 28}},          // in an arm
  };
  for (const Points& b : blocks)
    EXPECT_EQ(polygon_covers_prepared_slice(prepared, b), polygon_covers(u, PolygonF64::make(b)));

  PreparedPolygon sq(PolygonF64::make(kSquare));
  EXPECT_TRUE(polygon_covers_prepared_slice(sq, {{0, 0}, {10, 0}, {10, 10}}));
  // The second vertex sits 0.5 past the square's right edge.
  EXPECT_FALSE(polygon_covers_prepared_slice(sq, {{0, 0}, {10.5, 0}, {10, 10}}));
}

TEST(RingsContainment, holes_are_outside_and_their_band_inside) {
  // The outer ring is 100 by 100. The second ring, a hole from 30 to 70, lists its corners going
  // up the left side first.
  PreparedRings block({PolygonF64::make({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                       PolygonF64::make({{30, 30}, {30, 70}, {70, 70}, {70, 30}})});
  struct Case {
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {10, 10, true},                             // material
      {50, 50, false},                            // in the hole
      {30, 50, true},                             // on the hole's edge
      {30.0 + 5e-7, 50, true},                    // within the band around the hole
      {31, 50, false},         {100, 100, true},  // outer corner
      {101, 50, false},
  };
  // With a band of 1e-6, a point 5e-7 into the hole counts as inside, but one 1 unit into it does
  // not.
  for (const Case& c : cases) EXPECT_EQ(block.contains(c.x, c.y, 1e-6), c.inside) << c.x << "," << c.y;
  // An empty set of rings contains nothing.
  EXPECT_FALSE(PreparedRings({}).contains(0, 0, 1e-6));
}

TEST(RingsContainment, edge_index_answers_as_the_full_scan) {
  // A block with a grid of 20 × 20 holes (1600 hole edges) and points all
  // over it, many on edges, corners and within the band.
  std::vector<PolygonF64> rings = {PolygonF64::make({{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}})};
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      // Holes start every 98 units from 40 and are at most 69 on a side, so neighbours are at
      // least 29 apart. The last hole ends at 1971, inside the 2000 block.
      double x = 40 + i * 98, y = 40 + j * 98;
      rings.push_back(PolygonF64::make({{x, y}, {x, y + 50 + i}, {x + 50 + j, y + 50 + i}, {x + 50 + j, y}}));
    }
  // The second build, passed false, gives the reference answer.
  PreparedRings indexed(rings), scanned(rings, false);
  test::Lcg rng(7);
  // Draws in thousandths, shifted down by 50, so points fall around the block as well as on it.
  auto next = [&] { return static_cast<double>(rng.below(2100000)) / 1000.0 - 50.0; };
  int inside = 0, outside = 0;
  for (int k = 0; k < 20000; ++k) {
    double x = next(), y = next();
    // Hole corners have whole coordinates, so a rounded y puts points on lines through horizontal
    // hole edges.
    if (k % 4 == 0) y = std::round(y);  // on horizontal hole edges now and then
    if (k % 4 == 1) x = std::round(x), y = std::round(y);
    bool want = scanned.contains(x, y, 1e-6);
    ASSERT_EQ(indexed.contains(x, y, 1e-6), want) << x << "," << y;
    (want ? inside : outside)++;
  }
  // Both answers must occur often enough for the comparison to mean something.
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

TEST(RingsContainment, index_answers_as_the_full_scan_on_random_rings) {
  // Random rings crossing themselves and each other, built from vertical,
  // horizontal and slanted steps on a coarse grid (many shared lines), with
  // steps below 1 DBU and below the tolerance; points at vertices, on the
  // lines through them, and just inside and outside the band and the reach
  // of the summed vertical edges.
  test::Lcg rng(2026);
  auto pick = [&](std::initializer_list<double> values) { return values.begin()[rng.below(values.size())]; };
  auto step = [&] {
    // A coarse step in quarter units. Coarse steps keep many vertices on shared lines.
    const double big = static_cast<double>(rng.below(1200)) / 4.0;
    // Coarse steps are three times as likely as each fixed one. The fixed steps include ones below
    // the tolerances, and zero, which repeats a point.
    return (rng.below(2) == 0 ? -1.0 : 1.0) * pick({big, big, big, 1.0, 0.5, 1.0 / 65536, 2e-4, 0.0});
  };
  // Includes a zero band, a vanishingly small one, and bands of 0.2 and 0.3 that exceed the 0.5
  // and smaller steps' spacing.
  const double tolerances[] = {1e-3, 1e-6, 0.2, 0.3, 0.0, 1e-120};
  int inside = 0, outside = 0, case_count = 0;
  for (int c = 0; c < 120; ++c) {
    std::vector<PolygonF64> rings;
    std::vector<Vector2> all;
    const size_t ring_count = 1 + rng.below(5);
    for (size_t r = 0; r < ring_count; ++r) {
      Points ring{{static_cast<double>(rng.below(400)), static_cast<double>(rng.below(400))}};
      // Every third case gets much longer rings.
      const size_t n = 3 + rng.below(c % 3 == 0 ? 300 : 60);
      while (ring.size() < n) {
        Vector2 p = ring.back();
        // Vertical steps dominate, then horizontal and slanted ones.
        const uint64_t kind = rng.below(5);
        if (kind < 2) {
          p.y += step();
        } else if (kind == 2) {
          p.x += step();
        } else {
          p.x += step(), p.y += step();
        }
        ring.push_back(p);
      }
      // Collects every vertex so that probe points can be built from vertex coordinates.
      all.insert(all.end(), ring.begin(), ring.end());
      rings.push_back(PolygonF64::make(ring));
    }
    PreparedRings indexed(rings), scanned(rings, false);
    for (int k = 0; k < 400; ++k) {
      const double tol = tolerances[rng.below(std::size(tolerances))];
      const Vector2 v = all[rng.below(all.size())], u = all[rng.below(all.size())];
      // Nudges sit exactly at the band, just inside it (0.99), just outside it (1.01), well
      // outside it, or move off by half a unit.
      const double nudge = pick({0.0, 0.0, tol, -tol, 0.99 * tol, 1.01 * tol, 8 * tol, -8 * tol, 0.5, -0.5});
      // Takes x from one vertex and y from another, so the point lies on a vertical line through v
      // and a horizontal line through u.
      Vector2 p{v.x, u.y};
      // At a vertex, nudged off it across or along, or anywhere on a line through one.
      if (k % 4 == 0) {
        p = v;
      } else if (k % 4 == 1) {
        p.x += nudge;
      } else if (k % 4 == 2) {
        p.y += nudge;
      } else {
        // Keeps u.y, so the point lies anywhere along a horizontal line through a vertex.
        p.x = static_cast<double>(rng.below(800000)) / 1000.0 - 200.0;
      }
      const bool want = scanned.contains(p.x, p.y, tol);
      ASSERT_EQ(indexed.contains(p.x, p.y, tol), want) << "case " << c << " at " << p.x << "," << p.y << " tol " << tol;
      (want ? inside : outside)++;
      ++case_count;
    }
  }
  // Each answer must make up over a tenth of the probes.
  EXPECT_GT(inside, case_count / 10);
  EXPECT_GT(outside, case_count / 10);
}

TEST(RingsContainment, index_answers_as_the_full_scan_across_a_long_comb) {
  // A bar 220 high with 300 slots 200 deep cut from its top: every
  // horizontal line through the teeth crosses hundreds of vertical edges,
  // most of them summed by the index; the lines through the slots' bottoms
  // pass through hundreds of vertices.
  constexpr int kSlots = 300;
  // The slots are 10 wide at a pitch of 30 from x = 20, and the last one ends at 9000. A length of
  // 9020 leaves 20 of solid bar at each end.
  const double length = 30.0 * kSlots + 20;
  Points ring = {{0, 0}, {length, 0}, {length, 220}};
  // Walks back from the right along the top, going down each slot's right wall, across its floor
  // at y = 20, and up its left wall.
  for (int k = kSlots - 1; k >= 0; --k) {
    const double x = 20 + 30.0 * k;
    ring.insert(ring.end(), {{x + 10, 220}, {x + 10, 20}, {x, 20}, {x, 220}});
  }
  ring.push_back({0, 220});
  std::vector<PolygonF64> rings = {PolygonF64::make(ring)};
  PreparedRings indexed(rings), scanned(rings, false);
  int inside = 0, total = 0;
  // The rows are the bottom edge, slot floors at 20 and half a band either side, rows through the
  // teeth, and the top at 220 and above it.
  for (double y : {0.0, 10.0, 20.0, 20.0005, 19.9995, 110.0, 200.0, 200.0009, 210.0, 220.0, 221.0})
    for (double x = -30.0; x < length + 30; x += 2.75) {
      const bool want = scanned.contains(x, y, 1e-3);
      ASSERT_EQ(indexed.contains(x, y, 1e-3), want) << x << "," << y;
      inside += want;
      ++total;
    }
  // Between a tenth and nine tenths of the points must be inside, so both answers are exercised.
  EXPECT_GT(inside, total / 10);
  EXPECT_LT(inside, total - total / 10);
}

TEST(RingsContainment, index_answers_as_the_full_scan_across_combs_of_slanted_teeth) {
  // Teeth 4 wide at the foot and 1000 high, on a bar below, upright and
  // lying: every line across the teeth meets hundreds of slanted edges, so
  // the upright comb is tested along vertical lines, the lying one along
  // horizontal ones. Points on and beside the teeth's edges, tips and feet.
  constexpr int kTeeth = 400;
  Points upright;
  // Vertices alternate between y = 0 and y = 1000 every 2 in x, giving teeth 4 wide at the foot
  // along x = 0 to 1600.
  for (int i = 0; i <= 2 * kTeeth; ++i) upright.push_back({2.0 * i, i % 2 == 0 ? 0.0 : 1000.0});
  // Closes the ring through a bar down to y = -100.
  upright.insert(upright.end(), {{4.0 * kTeeth, -100}, {0, -100}});
  Points lying;
  // Swaps coordinates to mirror the comb across y = x.
  for (const Vector2& p : upright) lying.push_back({p.y, p.x});
  for (bool lie : {false, true}) {
    std::vector<PolygonF64> rings = {PolygonF64::make(lie ? lying : upright)};
    PreparedRings indexed(rings), scanned(rings, false);
    test::Lcg rng(11);
    int inside = 0, total = 0;
    for (int k = 0; k < 20000; ++k) {
      Vector2 p{static_cast<double>(rng.below(400000)) / 100.0 - 200.0,
                static_cast<double>(rng.below(120000)) / 100.0 - 150.0};
      // Snaps y to 0, 500 or 1000 (feet, mid-height and tips) and x to a whole number. At y = 500
      // the slanted edges pass through odd whole x, so some points land on them.
      if (k % 3 == 0) p.x = std::round(p.x), p.y = std::round(p.y / 500.0) * 500.0;
      // The same draws, mirrored, probe the lying comb along horizontal lines.
      if (lie) std::swap(p.x, p.y);
      // Alternates between a tight band and a wide one.
      const double tol = k % 2 == 0 ? 1e-6 : 1e-3;
      const bool want = scanned.contains(p.x, p.y, tol);
      ASSERT_EQ(indexed.contains(p.x, p.y, tol), want) << p.x << "," << p.y;
      inside += want;
      ++total;
    }
    EXPECT_GT(inside, total / 10);
    EXPECT_LT(inside, total - total / 10);
  }
}

}  // namespace
}  // namespace vemra
