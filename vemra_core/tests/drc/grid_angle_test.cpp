/*
 * Builds one-shape cells, runs the grid-alignment or angle check on layer 1/0 with a rule made by
 * `drc_rule`, and compares the sorted message texts with what each case expects. The grid cases
 * show that every stored vertex whose coordinate is not a multiple of the grid is reported,
 * repeats included, and that a path is judged on its centre line. The angle cases show that each
 * edge of a closed ring is measured, or each segment of an open path, and reported when its
 * direction lies off the nearest multiple of the rule's angle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drc/checks/angle.hpp"
#include "drc/checks/grid.hpp"
#include "drc_fixtures.hpp"

namespace vemra {
namespace {

using test::box;
using test::butt_path;
using test::drc_rule;
using test::poly;
using test::sorted_messages;

// The smallest int32 coordinate: -2^31 is a multiple of a 2^31 grid (quotient -1) but not of a
// 4294967295 grid, which tells the two largest-grid cases apart.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// One table row: a label printed on failure, the shape placed on layer 1/0, the grid in DBU, and
// the expected messages in sorted order.
struct GridCase {
  const char* what;
  Shape shape;
  uint32_t grid;
  std::vector<std::string> messages;
};

TEST(GridCheck, reports_each_off_grid_vertex_of_the_stored_geometry) {
  // Worked examples: 7 % 5 = 2 flags both corners at x = 7; -3 % 5 = -3 is still nonzero, so
  // (-3,0) is off grid while -10 % 5 = 0 is not.
  const GridCase cases[] = {
      {"rectangle corners as stored, swapped",
       box(7, 0, 0, 5),
       5,
       {"Vertex (7,0) is not on grid 5 DBU", "Vertex (7,5) is not on grid 5 DBU"}},
      {"remainder keeps the dividend's sign",
       poly({{-10, 0}, {-3, 0}, {-10, 5}}),
       5,
       {"Vertex (-3,0) is not on grid 5 DBU"}},
      {"a path is tested on its centre line, not its outline", butt_path({{0, 0}, {10, 0}}, 3), 5, {}},
      {"a repeated vertex is reported again",
       poly({{1, 0}, {10, 0}, {10, 10}, {1, 0}}),
       5,
       {"Vertex (1,0) is not on grid 5 DBU", "Vertex (1,0) is not on grid 5 DBU"}},
      {"grid 0 constrains nothing", poly({{1, 2}, {3, 4}, {5, 7}}), 0, {}},
      {"a grid of 2^31 is not read as negative",
       poly({{kMin, 0}, {0, 0}, {0, 1}}),
       2147483648u,
       {"Vertex (0,1) is not on grid 2147483648 DBU"}},
      {"largest grid with the smallest coordinate",
       poly({{kMin, 0}, {0, 0}, {0, 0}}),
       4294967295u,
       {"Vertex (-2147483648,0) is not on grid 4294967295 DBU"}},
  };
  for (const GridCase& c : cases) {
    Cell cell("top");
    // Stored unchecked, so no insertion rule can refuse the off-grid shapes.
    cell.add_shape_unchecked({1, 0}, c.shape);
    const DRCRule rule = drc_rule("g", RuleKind::grid_alignment(c.grid), RuleScope::intra({1, 0}));
    const auto found = check_grid_alignment(cell, {1, 0}, rule, c.grid);
    // Sorting removes any dependence on the order in which vertices are visited.
    EXPECT_EQ(sorted_messages(found), c.messages) << c.what;
  }
}

TEST(GridCheck, violation_carries_vertex_grid_and_unit_deficit) {
  Cell cell("top");
  // Datatype 2 of layer number 1 is still checked under 1/0; only (7,0) is off the 5 DBU grid
  // here.
  cell.add_shape_unchecked({1, 2}, poly({{7, 0}, {10, 0}, {10, 5}}));
  // Off grid but on layer number 2, so it must not appear in the single finding below.
  cell.add_shape_unchecked({2, 0}, poly({{1, 1}, {2, 1}, {2, 2}}));  // another layer number
  const DRCRule rule = drc_rule("grid.1", RuleKind::grid_alignment(5), RuleScope::intra({1, 0}));
  const auto found = check_grid_alignment(cell, {1, 0}, rule, 5);
  ASSERT_EQ(found.size(), 1u);
  const Violation& v = found[0];
  EXPECT_EQ(v.message(), "Vertex (7,0) is not on grid 5 DBU");
  ASSERT_NE(v.location().geometry.as_vertex(), nullptr);
  EXPECT_EQ(*v.location().geometry.as_vertex(), (Vertex{7, 0}));
  EXPECT_EQ(v.location().layer, (LayerId{1, 0}));  // the checked layer, not the shape's datatype
  EXPECT_FALSE(v.location().other_layer.has_value());
  EXPECT_EQ(v.actual_dbu(), 0.0);
  EXPECT_EQ(v.required_dbu(), 5u);
  EXPECT_EQ(v.deficit_dbu(), 1.0);
}

struct AngleCase {
  const char* what;
  Shape shape;
  uint32_t multiple;
  std::vector<std::string> messages;
};

// For a 60° multiple, axis edges at 0° and 180° pass, while 90° and 270° lie 30° from the nearest
// multiples (60°/120°, 240°/300°).
TEST(AngleCheck, edges_off_the_multiple_are_reported) {
  // The closing edge (10,5)→(0,0) points at 206.57°, and the nearest multiple of 45° is 225°,
  // giving the 18.4349° deviation.
  const AngleCase cases[] = {
      {"closing edge of a triangle",
       poly({{0, 0}, {10, 0}, {10, 5}}),
       45,
       {"Edge (10,5)→(0,0) has angle 206.57° (deviation 18.4349° from 45° multiple)"}},
      {"a 45° diagonal passes", poly({{0, 0}, {10, 0}, {10, 10}}), 45, {}},
      // An open centre line has no closing edge: this L is Manhattan.
      {"open path without phantom closing edge", butt_path({{0, 0}, {100, 0}, {100, 50}}, 10), 45, {}},
      {"a two-vertex path is one segment, reported once",
       butt_path({{0, 0}, {10, 5}}, 2),
       45,
       {"Edge (0,0)→(10,5) has angle 26.57° (deviation 18.4349° from 45° multiple)"}},
      {"a rectangle passes a multiple that divides 90", box(0, 0, 30, 10), 90, {}},
      {"a clockwise ring's axis edges pass a multiple that divides 90",
       poly({{0, 0}, {0, 10}, {30, 10}, {30, 0}}),
       30,
       {}},
      {"axis edges off a multiple that does not divide 90 are reported",
       box(0, 0, 30, 10),
       60,
       {"Edge (0,10)→(0,0) has angle 270.00° (deviation 30.0000° from 60° multiple)",
        "Edge (30,0)→(30,10) has angle 90.00° (deviation 30.0000° from 60° multiple)"}},
      {"zero-length edges pass", poly({{0, 0}, {0, 0}, {10, 0}, {10, 10}}), 45, {}},
      {"multiple 0 reports every edge with a NaN deviation",
       butt_path({{0, 0}, {10, 0}}, 2),
       0,
       {"Edge (0,0)→(10,0) has angle 0.00° (deviation NaN° from 0° multiple)"}},
  };
  for (const AngleCase& c : cases) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, c.shape);
    const DRCRule rule = drc_rule("a", RuleKind::angle(c.multiple), RuleScope::intra({1, 0}));
    EXPECT_EQ(sorted_messages(check_angles(cell, {1, 0}, rule)), c.messages) << c.what;
  }
}

TEST(AngleCheck, violation_carries_edge_angle_and_deviation) {
  Cell cell("top");
  cell.add_shape_unchecked({4, 0}, poly({{0, 0}, {10, 0}, {10, 5}}));
  // A Warning severity is passed in to show that the violation keeps the rule's severity.
  const auto found =
      check_angles(cell, {4, 0}, drc_rule("a", RuleKind::angle(45), RuleScope::intra({4, 0}), Severity::Warning));
  ASSERT_EQ(found.size(), 1u);
  const Violation& v = found[0];
  const auto* edge = v.location().geometry.as_edge();
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->start, (Vertex{10, 5}));
  EXPECT_EQ(edge->end, (Vertex{0, 0}));
  // The edge direction is measured in degrees in [0, 360): 180° + atan(5/10) ≈ 206.565°.
  EXPECT_NEAR(v.actual_dbu(), 206.565, 1e-3);
  EXPECT_EQ(v.required_dbu(), 0u);
  EXPECT_NEAR(v.deficit_dbu(), 18.4349, 1e-4);
  EXPECT_EQ(v.severity(), Severity::Warning);
}

TEST(AngleCheck, a_rule_of_another_kind_finds_nothing) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, poly({{0, 0}, {10, 0}, {10, 5}}));
  // Only an angle rule is acted on; a min-width rule yields no findings even for an off-multiple
  // edge.
  EXPECT_TRUE(check_angles(cell, {1, 0}, drc_rule("w", RuleKind::min_width(5), RuleScope::intra({1, 0}))).empty());
}

}  // namespace
}  // namespace vemra
