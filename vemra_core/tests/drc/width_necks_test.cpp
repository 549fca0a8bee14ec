// Necks at reflex corners: where two wide parts meet over less than the
// width, the cell check reports the pinch, measured as the chord across it.
#include "drc/checks/width_necks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drc/checks/min_width.hpp"
#include "library/cell.hpp"

namespace vemra {
namespace {

DRCRule width_rule(uint32_t w) {
  return DRCRule{"mw", "", RuleKind::min_width(w), RuleScope::intra({1, 0}), Severity::Error};
}

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}
Shape poly(std::vector<Vertex> v) {
  return Polygon::make(std::move(v));
}

std::vector<Violation> check(const std::vector<Shape>& shapes, uint32_t w) {
  Cell cell("top");
  for (const Shape& s : shapes) cell.add_shape_unchecked({1, 0}, s);
  return check_min_width(cell, {1, 0}, width_rule(w), w);
}

// Two 100 × 100 blocks stacked with a sideways offset, as one polygon: they
// share a 5-long stretch of the line y = 100.
Shape step_polygon() {
  return poly({{0, 0}, {100, 0}, {100, 100}, {195, 100}, {195, 200}, {95, 200}, {95, 100}, {0, 100}});
}

TEST(MinWidthNecks, blocks_meeting_over_less_than_the_width_are_one_finding_at_the_neck) {
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    uint32_t w;
    double width;      // the chord across the neck
    Vector2 midpoint;  // of that chord
  };
  const double diagonal = std::sqrt(50.0);
  const Case cases[] = {
      {"step contact over 5", {rect(0, 0, 100, 100), rect(95, 100, 195, 200)}, 30, 5.0, {97.5, 100.0}},
      {"step contact over 1", {rect(0, 0, 100, 100), rect(99, 100, 199, 200)}, 30, 1.0, {99.5, 100.0}},
      {"corners overlapping 5 × 5", {rect(0, 0, 100, 100), rect(95, 95, 195, 195)}, 30, diagonal, {97.5, 97.5}},
      {"the step as one polygon", {step_polygon()}, 30, 5.0, {97.5, 100.0}},
      {"the step as one polygon, a wide rule", {step_polygon()}, 100, 5.0, {97.5, 100.0}},
      {"the step from a polygon and a rectangle",
       {poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), rect(95, 100, 195, 200)}, 30, 5.0, {97.5, 100.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Violation> found = check(c.shapes, c.w);
    ASSERT_EQ(found.size(), 1u) << "both ends of the chord see it; it is one finding";
    const Violation& v = found[0];
    EXPECT_NEAR(v.actual_dbu(), c.width, 1e-9);
    EXPECT_NEAR(v.deficit_dbu(), c.w - c.width, 1e-9);
    EXPECT_EQ(v.required_dbu(), c.w);
    EXPECT_EQ(v.message(), "measured width: " + std::to_string(static_cast<int>(std::lround(c.width))) + " DBU");
    // The region is the layer's around the neck: about the chord's length
    // across, centred on the chord, and nothing of the wide blocks beyond.
    const PolygonF64& region = *v.location().geometry.as_region();
    const BoundsF64 b = float_bounds(region);
    EXPECT_NEAR(b.x1 - b.x0, c.width, 1e-3);
    EXPECT_NEAR(b.y1 - b.y0, c.width, 1e-3);
    EXPECT_NEAR((b.x0 + b.x1) / 2, c.midpoint.x, 1e-3);
    EXPECT_NEAR((b.y0 + b.y1) / 2, c.midpoint.y, 1e-3);
    EXPECT_GT(signed_area(region.vertices()), 0.0);
  }
}

// The whole-layer reference check finds the same necks as the check with
// its shortcuts, and the rule run reports them.
TEST(MinWidthNecks, reference_check_finds_the_same_neck) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, rect(0, 0, 100, 100));
  cell.add_shape_unchecked({1, 0}, rect(95, 95, 195, 195));
  const std::vector<Violation> plain = check_min_width_whole_layer(cell, {1, 0}, width_rule(30), 30);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NEAR(plain[0].actual_dbu(), std::sqrt(50.0), 1e-9);
  EXPECT_EQ(plain[0].message(), "measured width: 7 DBU");
}

// A neck inside a part that the other detectors report already is not
// reported again; a neck apart from it is.
TEST(MinWidthNecks, necks_inside_narrow_parts_are_not_reported_twice) {
  // An L whose foot is 20 high: the reflex corner's chord down to the foot's
  // bottom lies on the narrow foot, which is the one finding.
  std::vector<Violation> foot = check({poly({{0, 0}, {500, 0}, {500, 20}, {60, 20}, {60, 300}, {0, 300}})}, 50);
  ASSERT_EQ(foot.size(), 1u);
  EXPECT_NEAR(foot[0].actual_dbu(), 20.0, 1e-6);
  // A narrow arm far from a step contact: two findings, the arm and the neck.
  std::vector<Violation> both = check({rect(0, 0, 100, 100), rect(95, 100, 195, 200), rect(500, 0, 520, 300)}, 30);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both[0].actual_dbu(), 20.0, 1e-9);
  EXPECT_NEAR(both[1].actual_dbu(), 5.0, 1e-9);
}

// Reflex corners where the shape is wide: the chord runs along an edge, out
// through the outside, to an edge that faces away, or is at least w long.
TEST(MinWidthNecks, wide_shapes_with_reflex_corners_pass) {
  // A band of 10-high steps, 200 wide across: consecutive steps' edges meet
  // at right angles and never face each other across the inside.
  std::vector<Vertex> band = {{0, 0}, {200, 0}};
  for (int32_t i = 1; i <= 19; ++i) band.push_back({200 + 10 * (i - 1), 10 * i}), band.push_back({200 + 10 * i, 10 * i});
  band.push_back({390, 400});
  for (int32_t i = 19; i >= 1; --i) band.push_back({10 * i, 10 * i + 210}), band.push_back({10 * i, 10 * i + 200});
  band.push_back({0, 210});
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    uint32_t w;
  };
  const Case cases[] = {
      {"staircase of 100 steps", {poly({{0, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 300}, {0, 300}})}, 100},
      {"band of small steps", {poly(band)}, 100},
      {"5-wide slot", {poly({{0, 0}, {300, 0}, {300, 300}, {152, 300}, {152, 100}, {147, 100}, {147, 300}, {0, 300}})}, 100},
      {"block with a 20 × 20 hole",
       {rect(0, 0, 300, 140), rect(0, 160, 300, 300), rect(0, 140, 140, 160), rect(160, 140, 300, 160)}, 100},
      {"T of rectangles", {rect(0, 0, 300, 100), rect(100, 100, 200, 300)}, 100},
      {"T as a polygon", {poly({{0, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 300}, {100, 300}, {100, 100}, {0, 100}})}, 100},
      {"L with arms of the width", {poly({{0, 0}, {100, 0}, {100, 30}, {30, 30}, {30, 100}, {0, 100}})}, 30},
      {"corners overlapping by the width's diagonal", {rect(0, 0, 100, 100), rect(79, 79, 179, 179)}, 29},
      {"step contact over the width", {rect(0, 0, 100, 100), rect(70, 100, 170, 200)}, 30},
      {"comb of 60-wide teeth 75 apart",
       {poly({{0, 0}, {600, 0}, {600, 380}, {540, 380}, {540, 80}, {465, 80}, {465, 380}, {405, 380}, {405, 80},
              {330, 80}, {330, 380}, {270, 380}, {270, 80}, {195, 80}, {195, 380}, {135, 380}, {135, 80}, {60, 80},
              {60, 380}, {0, 380}})},
       50},
  };
  for (const Case& c : cases) {
    const std::vector<Violation> found = check(c.shapes, c.w);
    EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found[0].message());
  }
}

// The detector alone: both ends of a chord give it once, ends in order; a
// hole's corners see the outer ring across a thin band.
TEST(WidthNecks, chords_of_outer_rings_and_holes) {
  auto ring = [](std::vector<Vector2> v) { return PolygonF64::make(std::move(v)); };
  const Rings step = {ring({{0, 0}, {100, 0}, {100, 100}, {195, 100}, {195, 200}, {95, 200}, {95, 100}, {0, 100}})};
  std::vector<WidthNeck> necks = width_necks(step, 30);
  ASSERT_EQ(necks.size(), 1u);
  EXPECT_EQ(necks[0].a, (Vector2{95, 100}));
  EXPECT_EQ(necks[0].b, (Vector2{100, 100}));
  EXPECT_EQ(necks[0].width, 5.0);
  EXPECT_TRUE(width_necks(step, 5).empty()) << "a neck as wide as the rule passes";
  EXPECT_TRUE(width_necks(step, 0).empty());

  // A 100 × 100 block with a 20 × 20 hole 4 from its left side (clockwise):
  // the hole's left corners reach the outer left edge across 4.
  const Rings frame = {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                       ring({{4, 40}, {4, 60}, {24, 60}, {24, 40}})};
  necks = width_necks(frame, 10);
  ASSERT_EQ(necks.size(), 2u);
  EXPECT_EQ(necks[0].a, (Vector2{0, 40}));
  EXPECT_EQ(necks[0].b, (Vector2{4, 40}));
  EXPECT_EQ(necks[1].a, (Vector2{0, 60}));
  EXPECT_EQ(necks[1].b, (Vector2{4, 60}));
  EXPECT_TRUE(width_necks(frame, 4).empty());
}

}  // namespace
}  // namespace vemra
