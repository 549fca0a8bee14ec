/*
 * Tests run_drc end to end on cells built with add_shape_unchecked. A run first applies implicit
 * rules: an angle rule of 45° multiples for each layer number that no enabled intra-layer angle
 * rule covers, and a grid rule of drc_grid_dbu for each layer id. Then it applies the technology's
 * enabled rules in table order, collecting violations, plus a reason for each rule it skips. The
 * tests pin message texts, the layer roles of inter-layer rules, results for small pieces far from
 * the origin, merging of pieces that touch, and that findings stay readable after the cell and
 * technology are destroyed.
 */
#include "drc/run_drc.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

#include "drc_fixtures.hpp"

namespace vemra {
namespace {

using test::box;
using test::butt_path;
using test::drc_rule;
using test::poly;
using test::sorted_messages;

using Finding = std::tuple<std::string, uint16_t, uint16_t, std::string>;

// (rule name, layer, datatype, message) of each violation, as a set: layer
// map order is not fixed.
std::multiset<Finding> findings(const DrcResult& r) {
  std::multiset<Finding> out;
  for (const Violation& v : r.violations)
    out.emplace(v.rule().name, v.location().layer.layer, v.location().layer.datatype, v.message());
  return out;
}

TEST(RunDrc, a_cell_without_layers_has_nothing_to_report) {
  Technology tech;
  tech.drc_grid_dbu = 5;
  // A grid is set, yet an empty cell yields no violations and no skipped rules.
  const DrcResult r = run_drc(Cell("empty"), tech);
  EXPECT_TRUE(r.violations.empty());
  EXPECT_TRUE(r.skipped.empty());
  EXPECT_TRUE(r.passed());
}

TEST(RunDrc, implicit_angle_rule_applies_without_any_technology_rule) {
  Cell cell("top");
  // Triangle edges run at 0°, 90° and, for the closing edge (10,5)→(0,0), 206.57°, which is 18.43°
  // from the nearest multiple of 45, 225°.
  cell.add_shape_unchecked({1, 0}, poly({{0, 0}, {10, 0}, {10, 5}}));
  const DrcResult r = run_drc(cell, Technology());
  ASSERT_EQ(r.violations.size(), 1u);
  const Violation& v = r.violations[0];
  EXPECT_EQ(v.message(), "Edge (10,5)→(0,0) has angle 206.57° (deviation 18.4349° from 45° multiple)");
  // The implicit rule is named angle.<layer number>, has no description, and is an error.
  EXPECT_EQ(v.rule().name, "angle.1");
  EXPECT_EQ(v.rule().description, "");
  EXPECT_EQ(v.rule().kind, RuleKind::angle(45));
  EXPECT_EQ(v.rule().scope, RuleScope::intra({1, 0}));
  EXPECT_EQ(v.severity(), Severity::Error);
  EXPECT_FALSE(r.passed());

  // An open path turning a right angle is Manhattan: no phantom closing edge.
  Cell path_cell("p");
  path_cell.add_shape_unchecked({1, 0}, butt_path({{0, 0}, {100, 0}, {100, 50}}, 10));
  EXPECT_TRUE(run_drc(path_cell, Technology()).violations.empty());
}

TEST(RunDrc, implicit_grid_rule_per_layer_id_sees_every_datatype_of_the_number) {
  Cell cell("top");
  cell.add_shape_unchecked({3, 0}, box(0, 0, 10, 10));
  // Two layer ids share number 3. Each gets its own grid.3 rule that sees the shapes of every
  // datatype of 3. So the off-grid corners at x = 7 of the 7-wide box on 3/7 are reported once
  // under 3/0 and once under 3/7, and the box on 3/0, being on grid, adds nothing.
  cell.add_shape_unchecked({3, 7}, box(0, 0, 7, 10));
  Technology tech;
  tech.drc_grid_dbu = 5;
  const DrcResult r = run_drc(cell, tech);
  const std::multiset<Finding> expected = {
      {"grid.3", 3, 0, "Vertex (7,0) is not on grid 5 DBU"},
      {"grid.3", 3, 0, "Vertex (7,10) is not on grid 5 DBU"},
      {"grid.3", 3, 7, "Vertex (7,0) is not on grid 5 DBU"},
      {"grid.3", 3, 7, "Vertex (7,10) is not on grid 5 DBU"},
  };
  EXPECT_EQ(findings(r), expected);
  for (const Violation& v : r.violations) {
    EXPECT_EQ(v.rule().kind, RuleKind::grid_alignment(5));
    EXPECT_EQ(v.rule().description, "");
  }

  tech.drc_grid_dbu = 1;  // the default never fires
  EXPECT_TRUE(run_drc(cell, tech).violations.empty());
  tech.drc_grid_dbu = 0;  // and 0 makes no grid rule
  // This box at (1,1)..(3,3) is off grid 5 but goes unflagged, because grid 0 creates no rule.
  cell.add_shape_unchecked({3, 0}, box(1, 1, 3, 3));
  EXPECT_TRUE(run_drc(cell, tech).violations.empty());
}

TEST(RunDrc, only_an_enabled_intra_layer_angle_rule_replaces_the_implicit_one) {
  Cell cell("top");
  // Edges at 0°, 90° and 206.57°: off a multiple of 45 and of 90.
  cell.add_shape_unchecked({3, 7}, poly({{0, 0}, {10, 0}, {10, 5}}));
  struct Case {
    const char* what;
    std::vector<RuleEntry> rules;
    std::set<std::string> rule_names;
  };
  auto entry = [](DRCRule rule, bool enabled) { return RuleEntry{std::move(rule), enabled}; };
  // An enabled angle-90 rule on 3/0 replaces the implicit rule and still flags the 206.57° edge of
  // the shape on 3/7. An inter-layer angle rule reports nothing itself and leaves the implicit
  // rule in place.
  const Case cases[] = {
      {"no rule: the implicit one", {}, {"angle.3"}},
      {"an enabled rule on 3/0 covers 3/7",
       {entry(drc_rule("ang", RuleKind::angle(90), RuleScope::intra({3, 0})), true)},
       {"ang"}},
      {"a disabled rule does not",
       {entry(drc_rule("ang", RuleKind::angle(90), RuleScope::intra({3, 0})), false)},
       {"angle.3"}},
      {"an inter-layer rule neither suppresses nor checks",
       {entry(drc_rule("ang", RuleKind::angle(90), RuleScope::inter({3, 0}, {4, 0})), true)},
       {"angle.3"}},
  };
  for (const Case& c : cases) {
    Technology tech;
    for (const RuleEntry& e : c.rules) {
      // Rules are added enabled, so a disabled case disables the rule by name after adding it.
      ASSERT_TRUE(tech.add_rule(e.rule).ok());
      if (!e.enabled) {
        ASSERT_TRUE(tech.disable_rule(e.rule.name).ok());
      }
    }
    std::set<std::string> names;
    for (const Violation& v : run_drc(cell, tech).violations) names.insert(v.rule().name);
    EXPECT_EQ(names, c.rule_names) << c.what;
  }
}

TEST(RunDrc, an_intra_layer_width_rule_reports_a_narrow_rectangle) {
  Cell cell("top");
  // 50 wide and 200 tall: measured width 50 against the required 100, a deficit of 50.
  cell.add_shape_unchecked({1, 0}, box(0, 0, 50, 200));
  Technology tech;
  ASSERT_TRUE(tech.add_rule(drc_rule("mw", RuleKind::min_width(100), RuleScope::intra({1, 0}))).ok());
  const DrcResult r = run_drc(cell, tech);
  ASSERT_EQ(r.violations.size(), 1u);
  // Display text: '[severity] name — kind in cell 'name' on layer number: message'.
  EXPECT_EQ(display_text(r.violations[0]),
            "[error] mw — minimum width (100 DBU) in cell 'top' on layer 1: measured width: 50 DBU");
  EXPECT_EQ(r.violations[0].actual_dbu(), 50.0);
  EXPECT_EQ(r.violations[0].deficit_dbu(), 50.0);
}

TEST(RunDrc, an_inter_layer_enclosure_rule_takes_the_first_layer_as_the_outer_one) {
  Cell cell("top");
  // The metal from -5 to 15 surrounds the via at 0..10 by 5 on each side, less than the 6
  // required. The run reports two violations.
  cell.add_shape_unchecked({1, 0}, box(-5, -5, 15, 15));
  cell.add_shape_unchecked({3, 0}, box(0, 0, 10, 10));
  Technology tech;
  ASSERT_TRUE(tech.add_rule(drc_rule("enc", RuleKind::min_enclosure(6), RuleScope::inter({1, 0}, {3, 0}))).ok());
  const DrcResult r = run_drc(cell, tech);
  ASSERT_EQ(r.violations.size(), 2u);
  for (const Violation& v : r.violations) {
    // Each violation takes the scope's first layer as its layer and the second as other_layer.
    EXPECT_EQ(v.location().layer, (LayerId{1, 0}));
    EXPECT_EQ(v.location().other_layer, (LayerId{3, 0}));
  }
  Technology reversed;
  ASSERT_TRUE(reversed.add_rule(drc_rule("enc", RuleKind::min_enclosure(6), RuleScope::inter({3, 0}, {1, 0}))).ok());
  // The metal square is nowhere inside the via by 6: all of it is left.
  const DrcResult all = run_drc(cell, reversed);
  ASSERT_EQ(all.violations.size(), 1u);
  // With the via taken as outer, the whole 20 × 20 metal square is left over, and actual_dbu
  // reports its area, 400.
  EXPECT_EQ(all.violations[0].actual_dbu(), 400.0);
}

// Pieces of a few DBU² far out, where the squares of the coordinates swamp
// their areas: a small triangle must stay a piece that spacing measures, and
// a via filling a small hole of a metal frame must stay outside the metal,
// its residue counter-clockwise, wherever the cell lies.
TEST(RunDrc, small_pieces_far_from_the_origin_are_measured_as_at_the_origin) {
  // named_layers_tech labels 1/0 as metal1, as the spacing message shows.
  Technology tech = test::named_layers_tech();
  ASSERT_TRUE(tech.add_rule(drc_rule("m1.space", RuleKind::min_spacing(16), RuleScope::intra({1, 0}))).ok());
  ASSERT_TRUE(tech.add_rule(drc_rule("m1.v1.enc", RuleKind::min_enclosure(1), RuleScope::inter({1, 0}, {3, 0}))).ok());
  // The largest offsets plus the 22 DBU frame stay below the int32 maximum of 2147483647.
  const int32_t offsets[][2] = {{0, 0},
                                {100000000, -100000000},
                                {300000000, 300000000},
                                {1500000000, 1500000000},
                                {2000000000, 2000000000},
                                {-2000000000, -2000000000},
                                {1815217483, -1696605482}};
  for (const auto& o : offsets) {
    const int32_t x = o[0], y = o[1];
    // Legs of 2 and 10 give triangle areas of 2 and 50 DBU². Each must yield exactly one spacing
    // report.
    for (int32_t leg : {2, 10}) {
      // The triangle's corner (x + leg, y) lies 5 from the square.
      Cell cell("top");
      cell.add_shape_unchecked({1, 0}, poly({{x, y}, {x + leg, y}, {x, y + leg}}));
      cell.add_shape_unchecked({1, 0}, box(x + leg + 5, y, x + leg + 15, y + 10));
      std::vector<std::string> spacing;
      for (const Violation& v : run_drc(cell, tech).violations)
        if (v.rule().name == "m1.space") spacing.push_back(v.message());
      // The single finding is the 5 DBU gap from the corner (x + leg, y) to the square.
      EXPECT_EQ(spacing, (std::vector<std::string>{"spacing 5.00 DBU on layer metal1 (min 16)"}))
          << "leg " << leg << " at " << x << ", " << y;
    }

    // Four rectangles around a 1 × 2 hole at (x + 10, y + 10), the via in it.
    Cell frame("top");
    frame.add_shape_unchecked({1, 0}, box(x, y, x + 21, y + 10));
    frame.add_shape_unchecked({1, 0}, box(x, y + 12, x + 21, y + 22));
    frame.add_shape_unchecked({1, 0}, box(x, y, x + 10, y + 22));
    frame.add_shape_unchecked({1, 0}, box(x + 11, y, x + 21, y + 22));
    frame.add_shape_unchecked({3, 0}, box(x + 10, y + 10, x + 11, y + 12));
    std::vector<const Violation*> enclosure;
    const DrcResult r = run_drc(frame, tech);
    for (const Violation& v : r.violations)
      if (v.rule().name == "m1.v1.enc") enclosure.push_back(&v);
    ASSERT_EQ(enclosure.size(), 1u) << "at " << x << ", " << y;
    // The via fills the 1 × 2 hole exactly, so the part outside the metal is the whole via. Its
    // area, 2, is the actual.
    EXPECT_EQ(enclosure[0]->actual_dbu(), 2.0) << "at " << x << ", " << y;
    const PolygonF64* ring = enclosure[0]->location().geometry.as_region();
    ASSERT_NE(ring, nullptr);
    // The residue's bounding box must be the hole itself, at every offset.
    EXPECT_EQ(ring->aabb(), (AABB{{x + 10, y + 10}, {x + 11, y + 12}})) << "at " << x << ", " << y;
    EXPECT_GT(signed_area(ring->vertices()), 0.0) << "at " << x << ", " << y;
  }
}

TEST(RunDrc, unimplemented_rules_are_skipped_with_their_reasons_in_table_order) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  Technology tech;
  const DRCRule area = drc_rule("area", RuleKind::min_area(500), RuleScope::intra({1, 0}));
  const DRCRule notch = drc_rule("notch", RuleKind::min_notch(5), RuleScope::inter({1, 0}, {2, 0}));
  const DRCRule enc = drc_rule("enc", RuleKind::min_enclosure(5), RuleScope::intra({1, 0}));
  const DRCRule off = drc_rule("off", RuleKind::min_area(5), RuleScope::intra({1, 0}));
  const DRCRule width2 = drc_rule("w12", RuleKind::min_width(50), RuleScope::inter({1, 0}, {2, 0}));
  const DRCRule grid2 = drc_rule("g12", RuleKind::grid_alignment(3), RuleScope::inter({1, 0}, {2, 0}));
  // Rules are added out of order, but skip entries follow table order: area, notch, enc. off is
  // disabled and not listed. w12 and g12 produce neither a violation nor a skip entry.
  for (const DRCRule& rule : {area, off, notch, width2, enc, grid2}) ASSERT_TRUE(tech.add_rule(rule).ok());
  ASSERT_TRUE(tech.disable_rule("off").ok());

  const DrcResult r = run_drc(cell, tech);
  EXPECT_TRUE(r.violations.empty());
  ASSERT_EQ(r.skipped.size(), 3u);
  EXPECT_EQ(r.skipped[0].rule, area);
  EXPECT_EQ(r.skipped[0].reason, "MinArea check not yet implemented");
  EXPECT_EQ(r.skipped[1].rule, notch);
  EXPECT_EQ(r.skipped[1].reason, "MinNotch check not yet implemented");
  EXPECT_EQ(r.skipped[2].rule, enc);
  // A kind that needs two layers but is given an intra scope is skipped with a scope reason rather
  // than reported as an error.
  EXPECT_EQ(r.skipped[2].reason, "MinEnclosure requires InterLayer scope");
}

TEST(RunDrc, table_rules_run_after_the_implicit_ones_with_their_own_names) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({1, 0}, box(15, 0, 25, 10));
  // Box three sits 5 above box one and diagonally off box two. The box on 2/0 at x = 30 lies 5
  // beyond box two.
  cell.add_shape_unchecked({1, 0}, box(0, 15, 7, 25));
  cell.add_shape_unchecked({2, 0}, box(30, 0, 40, 10));
  Technology tech;
  tech.drc_grid_dbu = 5;
  tech.add_layer_def({1, 0}, "metal1", {});
  ASSERT_TRUE(
      tech.add_rule(drc_rule("m1.s", RuleKind::min_spacing(10), RuleScope::intra({1, 0}), Severity::Warning)).ok());
  ASSERT_TRUE(tech.add_rule(drc_rule("m12.s", RuleKind::min_spacing(8), RuleScope::inter({1, 0}, {2, 0}))).ok());
  ASSERT_TRUE(tech.add_rule(drc_rule("m1.g", RuleKind::grid_alignment(10), RuleScope::intra({1, 0}))).ok());

  const DrcResult r = run_drc(cell, tech);
  std::vector<std::string> names;
  for (const Violation& v : r.violations) names.push_back(v.rule().name);
  // grid.1 flags the two corners at x = 7. m1.s flags the three close pairs. m12.s flags the 25 to
  // 30 gap. m1.g, on grid 10, flags all four corners of the second and third boxes.
  const std::vector<std::string> expected = {"grid.1", "grid.1", "m1.s", "m1.s", "m1.s", "m12.s", "m1.g",
                                             "m1.g",   "m1.g",   "m1.g", "m1.g", "m1.g", "m1.g",  "m1.g"};
  // Grid rule of 1/0 first (2/0 is on the grid), then the table in order.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(r.warning_count(), 3u);
  // Gaps: 15 − 10 = 5 across, 15 − 10 = 5 upward, and from (7,15) to (15,10) the diagonal √(8² +
  // 5²) ≈ 9.43.
  EXPECT_EQ(sorted_messages({r.violations[2], r.violations[3], r.violations[4]}),
            (std::vector<std::string>{"spacing 5.00 DBU on layer metal1 (min 10)",
                                      "spacing 5.00 DBU on layer metal1 (min 10)",
                                      "spacing 9.43 DBU on layer metal1 (min 10)"}));
  // 2/0 has no layer definition, so the message names it L2:0 while 1/0 shows its label.
  EXPECT_EQ(r.violations[5].message(), "spacing 5.00 DBU between layer metal1 and layer L2:0 (min 8)");

  // The same cell checked again gives the same findings.
  EXPECT_EQ(findings(run_drc(cell, tech)), findings(r));
}

// A finding's cell name and message are read after the check, when the cell
// and the technology whose labels the messages name may be gone.
TEST(RunDrc, findings_keep_their_cell_name_and_messages_after_the_cell_and_technology_are_gone) {
  auto cell = std::make_unique<Cell>("top");
  cell->add_shape_unchecked({1, 0}, box(0, 0, 50, 200));  // narrow, 5 from the next
  cell->add_shape_unchecked({1, 0}, box(55, 0, 105, 200));
  cell->add_shape_unchecked({1, 0}, poly({{300, 0}, {311, 0}, {311, 5}}));  // off-angle, off-grid
  cell->add_shape_unchecked({2, 0}, box(110, 0, 120, 10));                  // 5 from metal1
  cell->add_shape_unchecked({3, 0}, box(20, 20, 30, 30));                   // via short of enclosure
  auto tech = std::make_unique<Technology>();
  tech->drc_grid_dbu = 5;
  tech->add_layer_def({1, 0}, "metal1", {});
  tech->add_layer_def({2, 0}, "metal2", {});
  for (const DRCRule& rule : {drc_rule("w", RuleKind::min_width(100), RuleScope::intra({1, 0})),
                              drc_rule("s", RuleKind::min_spacing(10), RuleScope::intra({1, 0})),
                              drc_rule("x", RuleKind::min_spacing(8), RuleScope::inter({1, 0}, {2, 0})),
                              drc_rule("enc", RuleKind::min_enclosure(25), RuleScope::inter({1, 0}, {3, 0}))})
    ASSERT_TRUE(tech->add_rule(rule).ok());

  // Width, spacing, inter-layer spacing and enclosure rules, plus the implicit angle and grid
  // rules, produce one message of each kind.
  const DrcResult r = run_drc(*cell, *tech);
  std::vector<std::string> before;
  std::set<std::string> rules;
  for (const Violation& v : r.violations) {
    before.push_back(v.cell_name() + " | " + display_text(v));
    rules.insert(v.rule().name);
  }
  EXPECT_EQ(rules, (std::set<std::string>{"angle.1", "enc", "grid.1", "s", "w", "x"}));
  // Renaming before destroying means the name read afterwards can only come from what the run
  // stored.
  cell->name = "renamed";
  cell.reset();
  tech.reset();
  // The vector is copied after both objects are gone, so copies must carry the texts as well.
  const std::vector<Violation> copies = r.violations;
  std::vector<std::string> after;
  for (const Violation& v : copies) after.push_back(v.cell_name() + " | " + display_text(v));
  EXPECT_EQ(after, before);
  EXPECT_EQ(copies.front().cell_name(), "top");
}

// Metal drawn in pieces that meet along edges is one piece of metal to every
// rule, however the pieces lie: a piece sitting on an edge that another
// piece crosses elsewhere is no narrow part, no gap and no hole.
TEST(RunDrc, pieces_meeting_along_an_edge_are_checked_as_one_piece_of_metal) {
  struct Case {
    const char* what;
    RuleKind kind;
    RuleScope scope;
    std::vector<std::pair<uint16_t, Shape>> shapes;
  };
  const Case cases[] = {
      {"width 4",
       RuleKind::min_width(4),
       RuleScope::intra({1, 0}),
       {{1, box(0, 0, 33, 15)}, {1, box(20, 15, 29, 17)}, {1, box(2, 12, 8, 20)}}},
      {"spacing 3",
       RuleKind::min_spacing(3),
       RuleScope::intra({1, 0}),
       {{1, box(0, 0, 33, 15)},
        {1, box(26, 15, 29, 30)},
        {1, poly({{18, 9}, {34, 9}, {34, 11}, {20, 11}, {20, 25}, {18, 25}})}}},
      {"enclosure 1",
       RuleKind::min_enclosure(1),
       RuleScope::inter({1, 0}, {3, 0}),
       {{1, box(0, 0, 22, 8)}, {1, box(13, 8, 22, 12)}, {3, box(14, 7, 21, 9)}, {1, box(2, 7, 5, 14)}}},
  };
  for (const Case& c : cases) {
    Cell cell("top");
    for (const auto& [layer, shape] : c.shapes) cell.add_shape_unchecked({layer, 0}, shape);
    Technology tech = test::named_layers_tech();
    // Grid 0 removes the implicit grid rule, and every shape is rectilinear, so only rule r can
    // report.
    tech.drc_grid_dbu = 0;
    ASSERT_TRUE(tech.add_rule(drc_rule("r", c.kind, c.scope)).ok());
    const DrcResult r = run_drc(cell, tech);
    // The first violation's display text is printed to show what was found.
    EXPECT_TRUE(r.violations.empty()) << c.what << ": " << (r.violations.empty() ? "" : display_text(r.violations[0]));
  }
}

}  // namespace
}  // namespace vemra
