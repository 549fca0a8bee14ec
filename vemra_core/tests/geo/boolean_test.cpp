/*
 * Tests for the polygon boolean operations: the text of error values, the order of input
 * validation, the shape and orientation of results, packed input, coordinate snapping and
 * clamping, overlap queries and grouping of results into regions. The checked entry points
 * (difference, difference_f64, intersection_f64) return a result holding either polygons or a
 * BooleanError. The run_int and run_f64 drivers take raw contours and a BooleanRule and return
 * polygons directly. Results are judged by signed area (positive for counter-clockwise outers,
 * negative for clockwise holes), by ring comparison helpers from the test support headers, and by
 * vertex counts.
 */
#include "geo/boolean.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors/diagnostic.hpp"
#include "geo/boolean_error.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

using test::same_ring;
using test::signed_area;
using test::square;
using test::square_f;
using Points = std::vector<Vector2>;

// The validation tests expect these values to raise invalid_float. The driver tests instead expect
// such points to be dropped or clamped.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- error values ---------------------------------------------------------

TEST(BooleanErrorText, display_code_debug_and_help_of_each_variant) {
  // The arguments are the shape index, then the vertex count. Both appear in the display, debug
  // and help text, so swapping them would show up in every string checked below.
  BooleanError degenerate = BooleanError::degenerate_polygon(4, 2);
  EXPECT_EQ(display_text(degenerate),
            "integer boolean operation received a degenerate polygon: shape 4 has 2 vertices (minimum 3)");
  // EXPECT_STREQ compares by C string content, so diagnostic_code must return a character pointer,
  // not a std::string.
  EXPECT_STREQ(diagnostic_code(degenerate), "geo::boolean::degenerate_polygon");
  EXPECT_EQ(debug_text(degenerate), "DegeneratePolygon { shape_index: 4, vertex_count: 2 }");
  EXPECT_EQ(help_text(degenerate),
            "Polygon at index 4 has only 2 vertices.\n\nA valid polygon requires at least 3 vertices. This can "
            "happen when an upstream operation (offset, clip, or quadtree decomposition) reduces a polygon to a "
            "line or point. Inspect the geometry that produced shape 4.");

  BooleanError invalid = BooleanError::invalid_float(0);
  EXPECT_EQ(display_text(invalid), "float boolean operation received a non-finite coordinate (NaN or ±∞) in shape 0");
  EXPECT_STREQ(diagnostic_code(invalid), "geo::boolean::invalid_float");
  EXPECT_EQ(debug_text(invalid), "InvalidFloat { shape_index: 0 }");
  // The help text is built with index 12, unlike the display check. This shows the index is
  // substituted in both places where the help message names the shape.
  EXPECT_EQ(help_text(BooleanError::invalid_float(12)),
            "All float coordinates must be finite. Shape 12 contains NaN or ±∞.\n\nThis usually means the shape was "
            "produced by an intermediate computation (offset, stroke, or prior boolean) that encountered a "
            "degenerate input — for example, a zero-length path segment or an extremely acute angle. Check the "
            "geometry that produced shape 12.");

  Vector2Error zero = Vector2Error::zero_length();
  EXPECT_EQ(display_text(zero), "cannot normalize a zero-length vector");
  EXPECT_EQ(debug_text(zero), "ZeroLength");
  // rfind(prefix, 0) == 0 is a starts-with test. It pins only the first paragraph of the
  // zero-length help and leaves the rest free to change.
  EXPECT_EQ(help_text(zero).rfind("The vector has zero magnitude — normalizing it would produce NaN.\n\n", 0), 0u);
}

TEST(BooleanErrorText, diagnostic_has_code_message_and_help_but_no_severity_or_source) {
  // to_diagnostic fills only code, message and help. Severity and source stay empty and no labels
  // or related entries are added, so any caller that needs them must set them itself.
  Diagnostic d = to_diagnostic(BooleanError::degenerate_polygon(1, 0));
  EXPECT_EQ(d.code, "geo::boolean::degenerate_polygon");
  EXPECT_EQ(d.message, display_text(BooleanError::degenerate_polygon(1, 0)));
  EXPECT_EQ(d.help, help_text(BooleanError::degenerate_polygon(1, 0)));
  EXPECT_FALSE(d.severity.has_value());
  EXPECT_FALSE(d.source.has_value());
  EXPECT_TRUE(d.labels.empty());
  EXPECT_TRUE(d.related.empty());
}

TEST(BooleanErrorText, stop_message_carries_code_display_and_help_intact) {
  // The NaN in the second vertex makes validation fail with invalid_float(0). The clip is empty,
  // yet difference still validates a non-empty subject.
  const std::vector<PolygonF64> subject = {PolygonF64::make({{0, 0}, {kNaN, 1}, {1, 1}})};
  try {
    (void)or_panic(difference_f64(subject, {}));
    FAIL() << "or_panic returned";
  } catch (const InternalStop& s) {
    BooleanError e = BooleanError::invalid_float(0);
    // Code, display text and help must each appear unaltered as substrings of the stop message;
    // their order is not checked.
    EXPECT_NE(s.message().find(diagnostic_code(e)), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(display_text(e)), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(help_text(e)), std::string::npos) << s.message();
  }
}

// ---- validation -----------------------------------------------------------

struct ValidationCase {
  // Printed with every failure so the failing row of the table can be identified.
  const char* name;
  std::vector<PolygonF64> subject;
  std::vector<PolygonF64> clip;
  // True runs intersection_f64, false runs difference_f64.
  bool intersection;
  // The single error the operation must report: the first one found, not a list.
  BooleanError expected;
};

// The table pins the validation order. The subject list is scanned before the clip list, and each
// polygon's vertex count is checked before its coordinates. The index counts within the polygon's
// own list, so subject {tri} with clip {two, sq} reports degenerate_polygon(0, 2), not index 1.
TEST(BooleanValidation, first_failing_polygon_decides_with_its_index_in_its_own_list) {
  PolygonF64 tri = PolygonF64::make({{0, 0}, {4, 0}, {0, 4}});
  PolygonF64 two = PolygonF64::make({{0, 0}, {1, 1}});
  // Two vertices and a NaN together, so the "degenerate wins over nan" row can show which check
  // runs first.
  PolygonF64 two_nan = PolygonF64::make({{0, 0}, {kNaN, 1}});
  PolygonF64 sq = square_f(0, 0, 2, 2);
  // The NaN is in the third of four vertices, so finding it requires scanning every vertex, not
  // just the first.
  PolygonF64 nan_third = PolygonF64::make({{0, 0}, {4, 0}, {kNaN, 0}, {0, 4}});
  // Only the y coordinate is infinite, showing both axes are checked.
  PolygonF64 inf_y = PolygonF64::make({{0, 0}, {4, 0}, {4, kInf}});
  const std::vector<ValidationCase> cases = {
      {"degenerate subject", {tri, two}, {sq}, false, BooleanError::degenerate_polygon(1, 2)},
      {"degenerate clip counts from 0", {tri}, {two, sq}, false, BooleanError::degenerate_polygon(0, 2)},
      {"nan subject", {tri, tri, nan_third}, {sq}, false, BooleanError::invalid_float(2)},
      {"infinite clip", {tri}, {sq, inf_y}, false, BooleanError::invalid_float(1)},
      {"degenerate wins over nan", {two_nan}, {sq}, false, BooleanError::degenerate_polygon(0, 2)},
      {"subject before clip", {nan_third}, {two}, false, BooleanError::invalid_float(0)},
      {"subject checked with empty clip", {tri, two}, {}, false, BooleanError::degenerate_polygon(1, 2)},
      {"intersection a before b", {sq, inf_y}, {two}, true, BooleanError::invalid_float(1)},
      {"intersection b", {sq}, {sq, sq, two}, true, BooleanError::degenerate_polygon(2, 2)},
  };
  for (const ValidationCase& c : cases) {
    // Each row runs exactly one operation, chosen by the intersection flag.
    auto r = c.intersection ? intersection_f64(c.subject, c.clip) : difference_f64(c.subject, c.clip);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name << ": " << debug_text(r.error());
  }
}

// An empty subject for difference, or an empty operand on either side of intersection, returns an
// empty success. The other operand is not validated, even though bad holds a NaN and only two
// vertices. A difference with an empty clip still validates its subject, as the earlier table
// shows.
TEST(BooleanValidation, empty_operand_short_circuits_without_validating_the_other) {
  PolygonF64 bad = PolygonF64::make({{kNaN, 0}, {1, 1}});
  auto d = difference_f64({}, {bad});
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d.value().empty());
  auto i1 = intersection_f64({bad}, {});
  auto i2 = intersection_f64({}, {bad});
  ASSERT_TRUE(i1.ok());
  ASSERT_TRUE(i2.ok());
  EXPECT_TRUE(i1.value().empty());
  EXPECT_TRUE(i2.value().empty());
  // The integer difference short-circuits the same way: the one-vertex clip is never checked.
  auto di = difference({}, {Polygon::make({{0, 0}})});
  ASSERT_TRUE(di.ok());
  EXPECT_TRUE(di.value().empty());
}

// Integer input has no finiteness check, so degenerate_polygon is the only error this path can
// give. The second call shows an empty polygon at clip index 1 reported with a count of 0.
TEST(BooleanValidation, integer_difference_reports_only_degenerate_polygons) {
  auto r = difference({Polygon::make({{0, 0}, {5, 5}})}, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), BooleanError::degenerate_polygon(0, 2));
  auto c = difference({Polygon::make(square(0, 0, 4, 4))}, {Polygon::make(square(0, 0, 1, 1)), Polygon::make({})});
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), BooleanError::degenerate_polygon(1, 0));
}

// ---- results --------------------------------------------------------------

TEST(BooleanResult, union_of_a_single_square_is_counter_clockwise_whatever_its_input_orientation) {
  // Both orientations of the same square must produce the same counter-clockwise ring, so the
  // output orientation does not depend on the input's.
  for (bool clockwise : {false, true}) {
    Points pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    if (clockwise) std::reverse(pts.begin(), pts.end());
    // With an empty clip, difference returns the normalized union of the subject.
    auto r = difference_f64({PolygonF64::make(pts)}, {});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().size(), 1u);
    Points want = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(same_ring(r.value()[0].vertices(), want)) << test::ring_text(r.value()[0].vertices());
    // Float results are left unclassified; integer results are classified, as tested further down.
    EXPECT_TRUE(r.value()[0].polygon_type().is_unclassified());
  }
}

TEST(BooleanResult, overlapping_subject_squares_merge_into_one_polygon) {
  // Area is 100 + 100 minus the 5 by 5 overlap of 25, giving 175. The merged outline has 8
  // corners.
  auto r = difference_f64({square_f(0, 0, 10, 10), square_f(5, 5, 15, 15)}, {});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_DOUBLE_EQ(signed_area(r.value()[0].vertices()), 175.0);
  EXPECT_EQ(r.value()[0].vertices().size(), 8u);
}

TEST(BooleanResult, hole_comes_back_as_a_clockwise_polygon_after_its_outer) {
  // The outer is 20 × 20 = 400. The 4 × 4 hole comes back clockwise as −16 and is listed after its
  // outer.
  auto r = difference_f64({square_f(0, 0, 20, 20)}, {square_f(8, 8, 12, 12)});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(r.value()[0].vertices()), 400.0);
  EXPECT_DOUBLE_EQ(signed_area(r.value()[1].vertices()), -16.0);
}

TEST(BooleanResult, islands_follow_the_holes_that_hold_them) {
  // A frame (outer counter-clockwise, hole clockwise) with a square island in
  // its hole, listed island first: outer, hole, island.
  ContourInt hole = square(5, 5, 25, 25);
  // Reversing the square makes this contour clockwise, so it cuts a hole in the 30 × 30 square.
  std::reverse(hole.begin(), hole.end());
  // The output order is outer (900), hole (−400), then island (100), even though the island is
  // listed first in the input.
  auto r = run_int({square(10, 10, 20, 20), square(0, 0, 30, 30), hole}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_DOUBLE_EQ(signed_area(r[0].vertices()), 900.0);
  EXPECT_DOUBLE_EQ(signed_area(r[1].vertices()), -400.0);
  EXPECT_DOUBLE_EQ(signed_area(r[2].vertices()), 100.0);
}

// Under SubjectUnion the fill follows winding: a counter-clockwise contour and its clockwise copy
// cancel to nothing in both drivers. A clockwise contour on its own is still filled.
TEST(BooleanResult, clockwise_copy_cancels_its_counter_clockwise_twin) {
  Points ccw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Points cw(ccw.rbegin(), ccw.rend());
  EXPECT_TRUE(run_f64({ccw, cw}, {}, BooleanRule::SubjectUnion).empty());
  EXPECT_TRUE(
      run_int({square(0, 0, 10, 10), {{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, {}, BooleanRule::SubjectUnion).empty());
  // A lone clockwise contour is still filled.
  EXPECT_EQ(run_f64({cw}, {}, BooleanRule::SubjectUnion).size(), 1u);
}

TEST(BooleanResult, squares_sharing_only_an_edge_have_no_intersection) {
  // Squares that meet only along x = 10 share no area, so the result is empty rather than a
  // zero-area polygon.
  auto r = intersection_f64({square_f(0, 0, 10, 10)}, {square_f(10, 0, 20, 10)});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().empty());
  auto overlap = intersection_f64({square_f(0, 0, 10, 10)}, {square_f(5, 0, 20, 10)});
  ASSERT_TRUE(overlap.ok());
  ASSERT_EQ(overlap.value().size(), 1u);
  // The overlap runs from x 5 to 10 over a height of 10, giving 50.
  EXPECT_DOUBLE_EQ(signed_area(overlap.value()[0].vertices()), 50.0);
}

TEST(BooleanResult, collinear_points_are_dropped) {
  // Edge-sharing squares unite to a rectangle of four corners, and a frame
  // of four rectangles closed around a filled middle to one square.
  auto two = run_int({square(0, 0, 10, 10), square(10, 0, 20, 10)}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_TRUE(same_ring(two[0].vertices(), square(0, 0, 20, 10))) << test::ring_text(two[0].vertices());
  // Four rectangles form a 30 × 30 frame and square(10, 10, 20, 20) fills its middle. Every seam
  // vanishes, leaving one plain square.
  auto filled = run_int({square(0, 0, 30, 10), square(0, 10, 10, 30), square(10, 20, 30, 30), square(20, 10, 30, 20),
                         square(10, 10, 20, 20)},
                        {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_TRUE(same_ring(filled[0].vertices(), square(0, 0, 30, 30))) << test::ring_text(filled[0].vertices());
}

TEST(BooleanResult, pieces_touching_at_one_point_come_back_separate) {
  // One contour that visits (10, 10) twice: two squares joined at a corner.
  ContourInt bowtie = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}};
  // The contour repeats (10, 10), so the union splits there into two separate 10 × 10 squares.
  // Each is a convex quad, not one figure-eight ring.
  auto r = run_int({bowtie}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(r.size(), 2u);
  for (const Polygon& p : r) {
    EXPECT_EQ(p.vertices().size(), 4u) << test::ring_text(p.vertices());
    EXPECT_DOUBLE_EQ(signed_area(p.vertices()), 100.0);
    EXPECT_TRUE(p.polygon_type().is_convex());
  }
}

TEST(BooleanResult, contours_touching_themselves_along_an_edge_are_cut_apart) {
  // A pocket whose corner (10, 10) lies inside the edge (20,10)-(5,10) of the
  // same contour comes back as a hole of its own.
  auto pocket = run_int({{{0, 0}, {20, 0}, {20, 10}, {0, 10}},
                         {{10, 10}, {15, 20}, {5, 20}},
                         {{5, 20}, {15, 20}, {15, 30}, {5, 30}},
                         {{0, 10}, {5, 10}, {5, 30}, {0, 30}}},
                        {}, BooleanRule::SubjectUnion);
  // The net area is 475 − 25 = 450, which equals the sum of the four pieces: 200 + 50 + 100 + 100.
  // The hole is the triangle between the pocket and the left column.
  ASSERT_EQ(pocket.size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(pocket[0].vertices()), 475.0);
  EXPECT_TRUE(same_ring(pocket[1].vertices(), ContourInt{{10, 10}, {5, 10}, {5, 20}}))
      << test::ring_text(pocket[1].vertices());

  // Two holes whose filled surroundings meet edge to edge: listed in this
  // order, the library joins them to the outer contour through zero-width
  // cracks. Each comes back as a polygon of its own, and none fails to
  // triangulate.
  auto holes = run_int({square(35, 15, 40, 20), square(0, 20, 40, 30), square(15, 10, 40, 15), square(0, 10, 5, 15),
                        square(0, 15, 25, 20), square(0, 0, 40, 10)},
                       {}, BooleanRule::SubjectUnion);
  // The pieces sum to 25 + 400 + 125 + 25 + 125 + 400 = 1100. That equals the 40 × 30 = 1200
  // outline minus two 5 × 10 holes of 50 each.
  ASSERT_EQ(holes.size(), 3u);
  EXPECT_DOUBLE_EQ(signed_area(holes[0].vertices()), 1200.0);
  EXPECT_TRUE(same_ring(holes[0].vertices(), square(0, 0, 40, 30))) << test::ring_text(holes[0].vertices());
  // Each hole must be a plain 4-vertex rectangle, with no extra vertices left by the cracks.
  for (size_t i : {1u, 2u}) {
    EXPECT_DOUBLE_EQ(signed_area(holes[i].vertices()), -50.0) << test::ring_text(holes[i].vertices());
    EXPECT_EQ(holes[i].vertices().size(), 4u);
  }
}

TEST(BooleanResult, large_inputs_give_the_same_regions_as_small_ones) {
  // Beyond a few hundred contours the overlay runs per group of touching
  // contours; merging across touching edges and cutting by the clip must
  // still work across the whole input.
  std::vector<ContourInt> tiles, scattered;
  for (int32_t i = 0; i < 30; ++i)
    for (int32_t j = 0; j < 30; ++j) tiles.push_back(square(i * 10, j * 10, i * 10 + 10, j * 10 + 10));
  // Steps of 20 with width 10 leave 10-unit gaps, so all 300 scattered squares stay separate: 301
  // polygons in all.
  for (int32_t k = 0; k < 300; ++k) scattered.push_back(square(1000 + k * 20, 0, 1010 + k * 20, 10));
  std::vector<ContourInt> subject = tiles;
  subject.insert(subject.end(), scattered.begin(), scattered.end());

  auto united = run_int(subject, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(united.size(), 301u);
  size_t big = 0;
  for (size_t i = 0; i < united.size(); ++i)
    if (united[i].aabb() == AABB{{0, 0}, {300, 300}}) big = i;
  EXPECT_TRUE(same_ring(united[big].vertices(), square(0, 0, 300, 300))) << test::ring_text(united[big].vertices());

  // Cut the left half of the tiles and every other scattered square away;
  // a clip far from everything changes nothing.
  std::vector<ContourInt> clip = {square(-5, -5, 150, 305), square(50000, 50000, 50010, 50010)};
  // Even k removes 150 of the 300 scattered squares. Both difference and intersection therefore
  // leave 1 block plus 150 squares of area 100, which is 151 polygons.
  for (int32_t k = 0; k < 300; k += 2) clip.push_back(square(1000 + k * 20, 0, 1010 + k * 20, 10));
  auto cut = run_int(subject, clip, BooleanRule::Difference);
  double area = 0.0;
  for (const Polygon& p : cut) area += signed_area(p.vertices());
  EXPECT_EQ(cut.size(), 151u);
  EXPECT_DOUBLE_EQ(area, 150.0 * 300.0 + 150 * 100.0);

  auto kept = run_int(subject, clip, BooleanRule::Intersection);
  area = 0.0;
  for (const Polygon& p : kept) area += signed_area(p.vertices());
  EXPECT_EQ(kept.size(), 151u);
  EXPECT_DOUBLE_EQ(area, 150.0 * 300.0 + 150 * 100.0);
}

TEST(BooleanResult, contours_stored_back_to_back_unite_exactly_as_separate_ones) {
  // Dense boxes and L shapes form clusters large enough for the rectilinear
  // sweep; triangles send a cluster to the library instead; few contours go
  // in one batch. Some turn clockwise, some have fewer than 3 points.
  struct Mix {
    // Number of random contours generated per seed.
    size_t count;
    // Upper bound, exclusive, for the corner coordinates, so a smaller span packs contours more
    // densely.
    int32_t span;
    int l_shapes;   // percent
    int triangles;  // percent
    int clockwise;  // percent
  };
  const Mix mixes[] = {{3000, 1500, 20, 0, 0},
                       {3000, 1500, 20, 0, 30},
                       {2000, 1200, 10, 5, 10},
                       {200, 600, 20, 10, 10},
                       {4000, 40000, 10, 0, 0}};
  for (const Mix& mix : mixes)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      // The Lcg is seeded, so each mix and seed gives the same contours on every run.
      test::Lcg rng(seed);
      auto below = [&](uint64_t bound) { return static_cast<int32_t>(rng.below(bound)); };
      std::vector<ContourInt> contours;
      for (size_t n = 0; n < mix.count; ++n) {
        const int32_t x = below(static_cast<uint64_t>(mix.span)), y = below(static_cast<uint64_t>(mix.span));
        const int32_t w = 1 + below(40), h = 1 + below(40);
        const int kind = below(100);
        ContourInt c;
        // When below(200) returns 0, the contour gets only two points. This exercises inputs with
        // fewer than 3 points in both paths.
        if (below(200) == 0) {
          c = {{x, y}, {x + w, y}};
        } else if (kind < mix.triangles) {
          c = {{x, y}, {x + w, y}, {x, y + h}};
        } else if (kind < mix.triangles + mix.l_shapes) {
          // An L shape of 2w × 2h with its upper-right w × h quarter missing.
          c = {{x, y}, {x + 2 * w, y}, {x + 2 * w, y + h}, {x + w, y + h}, {x + w, y + 2 * h}, {x, y + 2 * h}};
        } else {
          c = square(x, y, x + w, y + h);
        }
        if (below(100) < mix.clockwise) std::reverse(c.begin(), c.end());
        contours.push_back(std::move(c));
      }
      ContourInt points;
      std::vector<size_t> ends;
      for (const ContourInt& c : contours) {
        points.insert(points.end(), c.begin(), c.end());
        // ends holds each contour's end offset into points, so contour i occupies [ends[i−1],
        // ends[i]) and the first starts at 0.
        ends.push_back(points.size());
      }
      // The reference result unites the same contours passed as separate vectors.
      const std::vector<Polygon> expected = run_int(contours, {}, BooleanRule::SubjectUnion);
      const std::vector<Polygon> got = unite_packed_int(points, ends);
      SCOPED_TRACE(::testing::Message() << "count " << mix.count << ", seed " << seed);
      // At least two polygons are required, so that agreement on order and content is not trivial.
      ASSERT_GT(expected.size(), 1u);
      ASSERT_EQ(got.size(), expected.size());
      // Both content and position must match, so the packed path must also reproduce the output
      // order.
      for (size_t k = 0; k < got.size(); ++k) ASSERT_TRUE(got[k] == expected[k]) << "polygon " << k;
      // The rings form: the same points, in the same order.
      const std::vector<ContourInt> rings = unite_packed_rings(points, ends);
      ASSERT_EQ(rings.size(), expected.size());
      for (size_t k = 0; k < rings.size(); ++k)
        ASSERT_TRUE(
            std::equal(rings[k].begin(), rings[k].end(), expected[k].vertices().begin(), expected[k].vertices().end()))
            << "ring " << k;
    }
}

// 0.25, 10.125 and 7.0078125 are exact multiples of 2^−16, so they must come back unchanged.
TEST(BooleanResult, float_coordinates_are_kept_to_one_sixty_five_thousand_five_hundred_thirty_sixth) {
  auto r =
      run_f64({{{0.25, 0.5}, {10.125, 0.5}, {10.125, 7.0078125}, {0.25, 7.0078125}}}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(r.size(), 1u);
  Points want = {{0.25, 0.5}, {10.125, 0.5}, {10.125, 7.0078125}, {0.25, 7.0078125}};
  EXPECT_TRUE(same_ring(r[0].vertices(), want)) << test::ring_text(r[0].vertices());
  // Finer detail snaps to the nearest multiple of 2^-16.
  auto snapped = run_f64({{{0.1, 0}, {1, 0}, {1, 1}}}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(snapped.size(), 1u);
  bool found = false;
  // 0.1 is not such a multiple. The expected x is computed by rounding 0.1 × 65536 to the nearest
  // integer and dividing back.
  for (const Vector2& p : snapped[0].vertices()) found |= p.x == std::round(0.1 * 65536.0) / 65536.0;
  EXPECT_TRUE(found) << test::ring_text(snapped[0].vertices());
}

TEST(BooleanResult, drivers_survive_non_finite_and_huge_coordinates) {
  // NaN points are left out; the rest of the contour still counts.
  auto nan = run_f64({{{0, 0}, {10, 0}, {kNaN, 5}, {10, 10}, {0, 10}}}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(nan.size(), 1u);
  EXPECT_DOUBLE_EQ(signed_area(nan[0].vertices()), 100.0);
  // Infinite and huge coordinates are clamped, never handed over raw.
  auto inf = run_f64({{{0, 0}, {kInf, 0}, {0, 1e300}}}, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, BooleanRule::Intersection);
  ASSERT_EQ(inf.size(), 1u);
  EXPECT_DOUBLE_EQ(signed_area(inf[0].vertices()), 16.0);
  auto big = run_f64({{{-kInf, -kInf}, {kInf, -kInf}, {kInf, kInf}, {-kInf, kInf}}}, {}, BooleanRule::SubjectUnion);
  ASSERT_EQ(big.size(), 1u);
  // Even a square with all corners infinite produces only finite output coordinates.
  for (const Vector2& p : big[0].vertices()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(BooleanResult, integer_results_are_classified_polygons) {
  // Removing the overlapping 10 × 10 corner leaves an L of 400 − 100 = 300 with 6 vertices.
  auto r = difference({Polygon::make(square(0, 0, 20, 20))}, {Polygon::make(square(10, 10, 30, 30))});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  const Polygon& l = r.value()[0];
  EXPECT_EQ(l.vertices().size(), 6u);
  EXPECT_DOUBLE_EQ(signed_area(l.vertices()), 300.0);
  // Integer results carry a classification: this L is concave, is recorded as 4 pieces, and has
  // the bounding box of the original square.
  EXPECT_TRUE(l.polygon_type().is_concave());
  EXPECT_EQ(l.polygon_type().pieces.size(), 4u);
  EXPECT_EQ(l.aabb(), (AABB{{0, 0}, {20, 20}}));
}

// Overlap requires positive shared area: a shared edge or corner is false, while even a 0.001-wide
// sliver is true.
TEST(BooleanOverlap, needs_shared_area) {
  struct Case {
    PolygonF64 b;
    bool overlap;
  };
  PolygonF64 a = square_f(0, 0, 1, 1);
  const std::vector<Case> cases = {
      {square_f(11, 0, 12, 1), false},           // far apart
      {square_f(1, 0, 2, 1), false},             // shared edge
      {square_f(1, 1, 2, 2), false},             // shared corner
      {square_f(0.999, 0.5, 2, 2), true},        // a sliver of area
      {square_f(0.25, 0.25, 0.75, 0.75), true},  // inside
  };
  for (const Case& c : cases) EXPECT_EQ(polygons_overlap_f64(a, c.b), c.overlap) << test::ring_text(c.b.vertices());
}

// After a disjoint-box answer, both polygons report their bounding boxes as cached, so the check
// computed and stored them.
TEST(BooleanOverlap, disjoint_boxes_answer_from_the_cached_boxes) {
  PolygonF64 a = square_f(0, 0, 1, 1);
  PolygonF64 b = square_f(11, 0, 12, 1);
  EXPECT_FALSE(polygons_overlap_f64(a, b));
  EXPECT_TRUE(a.aabb_cached());
  EXPECT_TRUE(b.aabb_cached());
}

TEST(OverlayRegions, holes_go_with_the_outer_ring_that_holds_them) {
  // Two blocks with a hole each, side by side, and an island in one hole.
  std::vector<ContourF64> contours = {
      test::square_f(0, 0, 100, 100).vertices(), test::square_f(200, 0, 300, 100).vertices(),
      {{10, 10}, {10, 90}, {90, 90}, {90, 10}},  {{210, 10}, {210, 90}, {290, 90}, {290, 10}},
      test::square_f(40, 40, 60, 60).vertices(),
  };
  // The island in a hole becomes a region of its own, so the two blocks and the island give 3
  // regions.
  std::vector<std::vector<PolygonF64>> regions = regions_of(run_f64(contours, {}, BooleanRule::SubjectUnion));
  ASSERT_EQ(regions.size(), 3u);
  size_t with_hole = 0;
  for (const auto& r : regions) {
    ASSERT_FALSE(r.empty());
    EXPECT_GT(signed_area(r[0].vertices()), 0.0);
    for (size_t k = 1; k < r.size(); ++k) {
      // Every ring after the first in a region is a hole, and its box lies within the outer's box
      // in x.
      EXPECT_LT(signed_area(r[k].vertices()), 0.0);
      // Each hole lies inside its own outer ring's box.
      EXPECT_GE(r[k].aabb().min.x, r[0].aabb().min.x);
      EXPECT_LE(r[k].aabb().max.x, r[0].aabb().max.x);
    }
    // Counts regions with exactly one hole. Both blocks should count, but not the island.
    with_hole += r.size() == 2;
  }
  EXPECT_EQ(with_hole, 2u);
  // A pinched outline: two squares touching at a corner, each with a hole.
  std::vector<PolygonF64> pinched = {test::square_f(0, 0, 100, 100), test::square_f(100, 100, 200, 200),
                                     PolygonF64::make({{10, 10}, {10, 90}, {90, 90}, {90, 10}}),
                                     PolygonF64::make({{110, 110}, {110, 190}, {190, 190}, {190, 110}})};
  // The pinched input is passed directly as polygons. The corner contact must not merge the
  // squares, and each hole must go to the square around it.
  std::vector<std::vector<PolygonF64>> two = regions_of(pinched);
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(two[0].size(), 2u);
  ASSERT_EQ(two[1].size(), 2u);
  EXPECT_EQ(two[0][1].aabb().min.x, 10);
  // Regions come back in the order of their outers, with holes at min x 10 and 110 respectively.
  EXPECT_EQ(two[1][1].aabb().min.x, 110);
}

}  // namespace
}  // namespace vemra
