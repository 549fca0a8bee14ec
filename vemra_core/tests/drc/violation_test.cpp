/*
 * Tests the DRC result bookkeeping, how violations are built and shown, and how a cell's shapes
 * are gathered by layer number. Small helpers build rules and violations that differ only where a
 * test needs them to. Each test runs a table of cases through the code it exercises, or builds one
 * cell and inspects what comes back.
 */
#include "drc/violation.hpp"

#include <gtest/gtest.h>

#include "drc/layer_shapes.hpp"
#include "library/cell.hpp"

namespace vemra {
namespace {

// Every rule gets the description "why", which the stored-fields test checks later.
DRCRule rule(std::string name, RuleKind kind, RuleScope scope, Severity sev) {
  return DRCRule{std::move(name), "why", kind, scope, sev};
}

// The same min-width violation on layer 1/0 of cell "top" each time, with only the severity
// changing, so the counts below depend on severity alone.
Violation violation_of(Severity sev) {
  return make_violation("top", {1, 0}, std::nullopt, rule("w", RuleKind::min_width(10), RuleScope::intra({1, 0}), sev),
                        ViolationGeometry::vertex({0, 0}), 5.0, 10, 5.0, "narrow");
}

// Inputs (how many error violations, warning violations and skipped rules) followed by the
// expected counts and pass flag.
struct CountCase {
  int errors;
  int warnings;
  int skipped;
  size_t error_count;
  size_t warning_count;
  bool passed;
};

TEST(DrcResult, counts_and_pass_over_mixes_of_severities) {
  // Passing depends only on error-severity violations: {1, 3, 0, 1, 3, false} fails on its one
  // error even with three warnings beside it.
  const CountCase cases[] = {
      {0, 0, 0, 0, 0, true},  {0, 0, 2, 0, 0, true},  // skipped rules do not count
      {0, 3, 0, 0, 3, true},                          // warnings alone pass
      {1, 3, 0, 1, 3, false}, {4, 0, 1, 4, 0, false},
  };
  for (const auto& c : cases) {
    DrcResult r;
    for (int i = 0; i < c.warnings; ++i) r.violations.push_back(violation_of(Severity::Warning));
    for (int i = 0; i < c.errors; ++i) r.violations.push_back(violation_of(Severity::Error));
    // Skipped rules go into r.skipped with a reason, not into violations, so a skipped Error rule
    // neither counts nor fails the run.
    for (int i = 0; i < c.skipped; ++i) {
      r.skipped.push_back({rule("n", RuleKind::min_notch(5), RuleScope::intra({1, 0}), Severity::Error),
                           "MinNotch check not yet implemented"});
    }
    EXPECT_EQ(r.error_count(), c.error_count);
    EXPECT_EQ(r.warning_count(), c.warning_count);
    EXPECT_EQ(r.passed(), c.passed);
    // Every violation here is either an error or a warning, so the two counts must add up to the
    // whole list.
    EXPECT_EQ(r.error_count() + r.warning_count(), r.violations.size());
  }
}

struct DisplayCase {
  Violation v;
  const char* text;
};

TEST(Violation, display_text_names_severity_rule_kind_cell_and_layer_number) {
  // The text reads "[severity] name — kind (limit) in cell 'cell' on layer N: message". Only the
  // layer number appears, so 7/3 prints as 7. The second layer of an inter-layer rule is left out,
  // an empty cell name prints as '', and a newline in the message is kept.
  const DisplayCase cases[] = {
      {make_violation("top", {1, 0}, std::nullopt,
                      rule("grid.1", RuleKind::grid_alignment(5), RuleScope::intra({1, 0}), Severity::Error),
                      ViolationGeometry::vertex({3, 0}), 0.0, 5, 1.0, "Vertex (3,0) is not on grid 5 DBU"),
       "[error] grid.1 — grid alignment (5 DBU) in cell 'top' on layer 1: Vertex (3,0) is not on grid 5 DBU"},
      {make_violation("c", {7, 3}, std::nullopt,
                      rule("w7", RuleKind::min_width(100), RuleScope::intra({7, 3}), Severity::Warning),
                      ViolationGeometry::vertex({0, 0}), 50.0, 100, 50.0, "too narrow"),
       "[warning] w7 — minimum width (100 DBU) in cell 'c' on layer 7: too narrow"},
      {make_violation("c", {1, 0}, LayerId{2, 0},
                      rule("s12", RuleKind::min_spacing(30), RuleScope::inter({1, 0}, {2, 0}), Severity::Error),
                      ViolationGeometry::edge({0, 0}, {10, 0}), 10.0, 30, 20.0, "gap"),
       "[error] s12 — minimum spacing (30 DBU) in cell 'c' on layer 1: gap"},
      {make_violation("", {4, 0}, std::nullopt,
                      rule("a", RuleKind::angle(45), RuleScope::intra({4, 0}), Severity::Error),
                      ViolationGeometry::edge({0, 0}, {10, 3}), 16.7, 0, 16.7, "two\nlines"),
       "[error] a — angle (45° multiples) in cell '' on layer 4: two\nlines"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.v), c.text);
}

TEST(Violation, make_violation_stores_fields_as_given) {
  DRCRule r = rule("w", RuleKind::min_width(100), RuleScope::intra({1, 0}), Severity::Warning);
  const Violation v = make_violation("cell", {1, 5}, LayerId{2, 0}, r,
                                     ViolationGeometry::region(PolygonF64::make({{0, 0}, {1, 0}, {1, 1}})), 130.0, 100,
                                     -30.0, "wide box");
  // Renaming the local rule after the call must not reach the violation; the check below expects
  // it still to read "w".
  r.name = "changed";  // the violation holds its own copy
  EXPECT_EQ(v.rule().name, "w");
  EXPECT_EQ(v.rule().description, "why");
  EXPECT_EQ(v.severity(), Severity::Warning);
  EXPECT_EQ(v.cell_name(), "cell");
  EXPECT_EQ(v.location().layer, (LayerId{1, 5}));
  EXPECT_EQ(v.location().other_layer, (LayerId{2, 0}));
  ASSERT_NE(v.location().geometry.as_region(), nullptr);
  EXPECT_EQ(v.location().geometry.as_region()->vertices().size(), 3u);
  EXPECT_EQ(v.actual_dbu(), 130.0);
  EXPECT_EQ(v.required_dbu(), 100u);
  EXPECT_EQ(v.deficit_dbu(), -30.0);  // negative deficits are kept
  EXPECT_EQ(v.message(), "wide box");
  // A copied violation must display exactly like the one it was copied from.
  const Violation copy = v;
  EXPECT_EQ(display_text(copy), display_text(v));
}

// Layers 1/0 and 1/5 share number 1, so their shapes are gathered together, while 2/0 stays
// separate.
TEST(LayerShapes, gather_by_layer_number_across_datatypes) {
  Cell c("top");
  c.add_shape_unchecked({1, 0}, Rectangle::make({10, 10}, {0, 0}));  // corners as given, swapped
  c.add_shape_unchecked({1, 5}, Path::make({{0, 0}, {10, 0}, {10, 10}}, 2, EndStyle::Butt));
  c.add_shape_unchecked({2, 0}, Polygon::make({{0, 0}, {5, 0}, {0, 5}}));

  // Each list as (closed?, vertices), so the shape kind is checked with the points.
  auto lists_of = [&](uint16_t number) {
    std::vector<std::pair<bool, std::vector<Vertex>>> out;
    for_each_vertex_list(c, number, [&](const ShapeVertices& s) {
      out.emplace_back(s.closed(), std::vector<Vertex>(s.vertices().begin(), s.vertices().end()));
    });
    return out;
  };
  const auto lists = lists_of(1);
  ASSERT_EQ(lists.size(), 2u);
  const std::pair<bool, std::vector<Vertex>> rect_corners = {true, {{10, 10}, {0, 10}, {0, 0}, {10, 0}}};
  const std::pair<bool, std::vector<Vertex>> centre_line = {false, {{0, 0}, {10, 0}, {10, 10}}};
  // The order of the two lists is not fixed, so either order is accepted.
  EXPECT_TRUE((lists[0] == rect_corners && lists[1] == centre_line) ||
              (lists[1] == rect_corners && lists[0] == centre_line));

  // The path on layer 1 becomes one polygon per segment: two segments plus the rectangle make 3. A
  // layer number with no shapes gives an empty list.
  EXPECT_EQ(layer_polygon_f64s(c, 1).size(), 3u);  // one rectangle, two path segments
  EXPECT_EQ(layer_polygon_f64s(c, 2).size(), 1u);
  const std::vector<std::pair<bool, std::vector<Vertex>>> triangle = {{true, {{0, 0}, {5, 0}, {0, 5}}}};
  EXPECT_EQ(lists_of(2), triangle);
  EXPECT_TRUE(layer_polygon_f64s(c, 3).empty());
}

}  // namespace
}  // namespace vemra
