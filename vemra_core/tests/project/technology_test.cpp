/*
 * Tests for Technology, which keeps a DRC rule table and a set of layer definitions. The rule
 * table has a version counter that goes up on every add, enable or disable call that succeeds.
 * Failing calls with an unknown or duplicate name leave the table and the counter as they were.
 * Layers can be found by name, by abbreviation or by number, and extra records such as purpose,
 * kind and electrical parameters hang off each defined layer. Rule queries return the largest
 * threshold among the enabled rules that match. The helpers at the top build rules and styles so
 * each test only states the values it cares about.
 */
#include "technology/technology.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vemra {
namespace {

// The defined layers of one layer number, in (layer, datatype) order.
std::vector<LayerId> layers_with_number(const Technology& t, uint16_t layer_number) {
  std::vector<LayerId> out;
  // Only defined layers show up here, because setters called on undefined layers add nothing to
  // the info list.
  for (const auto& [id, info] : t.iter_layer_info()) {
    if (id.layer == layer_number) out.push_back(id);
  }
  // Sorting by datatype alone is enough, because every kept entry has the same layer number; (5,1)
  // defined before (5,0) still comes out as {(5,0),(5,1)}.
  std::sort(out.begin(), out.end(), [](LayerId a, LayerId b) { return a.datatype < b.datatype; });
  return out;
}

// Builds an Error-severity min-width rule on one layer, with its second string field left empty.
DRCRule width_rule(std::string name, LayerId layer, uint32_t v) {
  return DRCRule{std::move(name), "", RuleKind::min_width(v), RuleScope::intra(layer), Severity::Error};
}

DRCRule rule_of(std::string name, RuleKind kind, RuleScope scope) {
  return DRCRule{std::move(name), "", kind, scope, Severity::Error};
}

// The colour, visibility and fill are fixed, so only the name tells two styles apart in the
// redefinition test.
LayerStyle style(std::string name) {
  return LayerStyle{std::move(name), {10, 20, 30, 255}, true, FillStyle::Diagonal};
}

// A fresh Technology uses 1000 DBU per micron and a 1-DBU DRC grid, and its rules version starts
// at 0.
TEST(Technology, new_technology_is_empty_with_default_units) {
  Technology t;
  EXPECT_EQ(t.name, "");
  EXPECT_TRUE(t.rules().empty());
  EXPECT_TRUE(t.iter_layer_info().empty());
  EXPECT_EQ(t.dbu_per_um, 1000u);
  EXPECT_EQ(t.drc_grid_dbu, 1u);
  EXPECT_EQ(t.rules_version(), 0u);
}

// The version counts calls, not changes: two adds give 2, and each of the four enable/disable
// calls adds 1 even when the flag is already set, ending at 6.
TEST(Technology, enabling_and_disabling_always_raise_the_version) {
  Technology t;
  ASSERT_TRUE(t.add_rule(width_rule("a", {1, 0}, 10)).ok());
  ASSERT_TRUE(t.add_rule(width_rule("b", {1, 0}, 20)).ok());
  EXPECT_EQ(t.rules_version(), 2u);
  ASSERT_TRUE(t.disable_rule("a").ok());
  EXPECT_EQ(t.rules_version(), 3u);
  EXPECT_FALSE(t.rules()[0].enabled);
  ASSERT_TRUE(t.disable_rule("a").ok());  // already disabled: still counts
  EXPECT_EQ(t.rules_version(), 4u);
  ASSERT_TRUE(t.enable_rule("a").ok());
  EXPECT_EQ(t.rules_version(), 5u);
  ASSERT_TRUE(t.enable_rule("a").ok());
  EXPECT_EQ(t.rules_version(), 6u);
  EXPECT_TRUE(t.rules()[0].enabled);
}

TEST(Technology, unknown_and_duplicate_names_fail_without_change) {
  Technology t;
  ASSERT_TRUE(t.add_rule(width_rule("a", {1, 0}, 10)).ok());
  ASSERT_TRUE(t.disable_rule("a").ok());
  // The snapshot is taken after the disable, so any increment from the failing calls below would
  // show up.
  const uint64_t v = t.rules_version();

  auto unknown = t.enable_rule("nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(display_text(unknown.error()), "unknown DRC rule: 'nope'");
  auto unknown_disable = t.disable_rule("via1.enc");
  ASSERT_FALSE(unknown_disable.ok());
  EXPECT_EQ(display_text(unknown_disable.error()), "unknown DRC rule: 'via1.enc'");

  // A disabled entry still owns its name.
  auto dup = t.add_rule(width_rule("a", {2, 0}, 99));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(display_text(dup.error()), "duplicate DRC rule name: 'a'");

  // Together, the checks below show that the failed add neither replaced nor re-enabled the
  // disabled entry.
  EXPECT_EQ(t.rules_version(), v);
  ASSERT_EQ(t.rules().size(), 1u);
  EXPECT_EQ(t.rules()[0].rule.kind, RuleKind::min_width(10));
  EXPECT_FALSE(t.rules()[0].enabled);

  // Names are compared byte for byte: case matters, no trimming.
  EXPECT_TRUE(t.add_rule(width_rule("A", {1, 0}, 10)).ok());
  EXPECT_TRUE(t.add_rule(width_rule("a ", {1, 0}, 10)).ok());
  // " a" with a leading space matches neither "a" nor "a ", so it is unknown.
  EXPECT_FALSE(t.enable_rule(" a").ok());
}

// insert_rule stores whatever origin it is given: kRuleOriginTechFile compares equal to 0, and
// add_rule records 2. Inserted rules start enabled.
TEST(Technology, insert_rule_records_origin_and_add_rule_uses_two) {
  Technology t;
  ASSERT_TRUE(t.insert_rule(width_rule("file", {1, 0}, 10), kRuleOriginTechFile).ok());
  ASSERT_TRUE(t.add_rule(width_rule("script", {1, 0}, 10)).ok());
  EXPECT_EQ(t.rules()[0].origin, 0);
  EXPECT_EQ(t.rules()[1].origin, 2);
  EXPECT_TRUE(t.rules()[0].enabled);
}

// Defining (1,0) a second time replaces its label and style. Its abbreviation, purpose and
// electrical parameters survive, the old name "metal1" still resolves, and there is still one info
// entry.
TEST(Technology, redefining_a_layer_keeps_old_name_abbrev_and_number_entry) {
  Technology t;
  t.add_layer_def({1, 0}, "metal1", style("s1"));
  t.set_layer_abbrev({1, 0}, "m1");
  t.set_layer_purpose({1, 0}, "drawing");
  t.add_electrical_param({1, 0}, ElectricalKind::SheetResistance, 0.08);
  t.add_layer_def({1, 0}, "M1", style("s2"));

  EXPECT_EQ(t.layer_label({1, 0}), "M1");
  EXPECT_EQ(t.get_layer_def({1, 0})->style.name, "s2");
  EXPECT_EQ(t.layer_id("metal1"), (LayerId{1, 0}));
  EXPECT_EQ(t.layer_id("M1"), (LayerId{1, 0}));
  EXPECT_EQ(layers_with_number(t, 1).size(), 1u);
  const LayerInfo* info = t.get_layer_info({1, 0});
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->abbrev, "m1");
  EXPECT_EQ(info->purpose, "drawing");
  ASSERT_EQ(info->electrical.size(), 1u);
  EXPECT_EQ(t.iter_layer_info().size(), 1u);
}

TEST(Technology, layer_lookup_prefers_names_and_numbers_mean_datatype_zero) {
  Technology t;
  t.add_layer_def({5, 1}, "poly_alt", style("p"));
  t.add_layer_def({2, 0}, "M1", style("a"));
  t.add_layer_def({3, 0}, "metal2", style("b"));
  t.set_layer_abbrev({3, 0}, "M1");  // an abbreviation equal to another layer's name

  EXPECT_EQ(t.layer_id("M1"), (LayerId{2, 0}));      // names before abbreviations
  EXPECT_EQ(t.layer_id("m1"), std::nullopt);         // exact match only
  EXPECT_EQ(t.layer_id(uint16_t{5}), std::nullopt);  // only (5, 1) exists
  EXPECT_EQ(t.layer_id("5"), std::nullopt);          // text is never a number

  // Once (5,0) is defined, lookup by number succeeds. Both datatypes of number 5 are then listed
  // in datatype order.
  t.add_layer_def({5, 0}, "anything", style("c"));
  EXPECT_EQ(t.layer_id(uint16_t{5}), (LayerId{5, 0}));
  EXPECT_EQ(t.layer_id(uint16_t{2}), (LayerId{2, 0}));
  EXPECT_EQ(layers_with_number(t, 5), (std::vector<LayerId>{{5, 0}, {5, 1}}));
}

// When two layers share the name "m", lookup by name returns the later definition, while each
// label keeps its own name. An undefined layer is labelled from its number and datatype, for
// example "L7:3".
TEST(Technology, same_name_resolves_to_newest_while_labels_keep_their_own) {
  Technology t;
  t.add_layer_def({1, 0}, "m", style("a"));
  t.add_layer_def({2, 0}, "m", style("b"));
  EXPECT_EQ(t.layer_id("m"), (LayerId{2, 0}));
  EXPECT_EQ(t.layer_label({1, 0}), "m");
  EXPECT_EQ(t.layer_label({2, 0}), "m");
  EXPECT_EQ(t.layer_label({7, 3}), "L7:3");
}

// Setting "mb" changes what layer_abbrev returns, but "ma" stays in the lookup index. Giving "ma"
// to (2,0) later sends the lookup there.
TEST(Technology, abbreviations_accumulate_in_the_index) {
  Technology t;
  t.add_layer_def({1, 0}, "metal1", style("a"));
  t.set_layer_abbrev({1, 0}, "ma");
  t.set_layer_abbrev({1, 0}, "mb");
  EXPECT_EQ(t.layer_abbrev({1, 0}), "mb");
  EXPECT_EQ(t.layer_id("ma"), (LayerId{1, 0}));
  EXPECT_EQ(t.layer_id("mb"), (LayerId{1, 0}));
  // Moving an abbreviation to another layer leaves the older layer's record alone.
  t.add_layer_def({2, 0}, "metal2", style("b"));
  t.set_layer_abbrev({2, 0}, "ma");
  EXPECT_EQ(t.layer_id("ma"), (LayerId{2, 0}));
  EXPECT_EQ(t.layer_abbrev({2, 0}), "ma");
  EXPECT_EQ(t.layer_abbrev({3, 0}), std::nullopt);
}

// Setters on an undefined layer are dropped, not kept for later: defining (4,0) afterwards shows
// none of their values.
TEST(Technology, setters_on_undefined_layers_change_nothing) {
  Technology t;
  t.set_layer_abbrev({4, 0}, "x");
  t.set_layer_purpose({4, 0}, "drawing");
  t.set_layer_kind({4, 0}, LayerKind::function("gate"));
  t.add_electrical_param({4, 0}, ElectricalKind::ContactResistance, 2.0);
  EXPECT_EQ(t.layer_id("x"), std::nullopt);
  EXPECT_TRUE(t.iter_layer_info().empty());

  t.add_layer_def({4, 0}, "poly", style("p"));
  const LayerInfo* info = t.get_layer_info({4, 0});
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->abbrev, std::nullopt);
  EXPECT_EQ(info->purpose, std::nullopt);
  EXPECT_TRUE(info->kind.is_unspecified());
  EXPECT_TRUE(info->electrical.empty());
  EXPECT_EQ(t.layer_id("x"), std::nullopt);
}

// Layer edits and changes to the unit fields do not move rules_version, so the counter follows
// only the rule table.
TEST(Technology, layer_operations_leave_the_rules_version_alone) {
  Technology t;
  t.add_layer_def({1, 0}, "m1", style("a"));
  t.set_layer_abbrev({1, 0}, "M");
  t.set_layer_kind({1, 0}, LayerKind::function("metal"));
  t.dbu_per_um = 2000;
  t.drc_grid_dbu = 5;
  EXPECT_EQ(t.rules_version(), 0u);
}

// iter_vias builds (lower, via, upper) triples from layers of via kind. For example,
// via((1,0),(2,0)) set on (51,0) gives {(1,0),(51,0),(2,0)}.
TEST(Technology, iterators_yield_vias_and_parameters) {
  Technology t;
  t.add_layer_def({1, 0}, "m1", style("a"));
  t.add_layer_def({2, 0}, "m2", style("b"));
  t.add_layer_def({51, 0}, "v1", style("c"));
  t.add_layer_def({9, 0}, "poly", style("d"));
  t.set_layer_kind({9, 0}, LayerKind::function("gate"));
  EXPECT_TRUE(t.iter_vias().empty());  // Function and Unspecified are not vias

  t.set_layer_kind({51, 0}, LayerKind::via({1, 0}, {2, 0}));
  EXPECT_EQ(t.iter_vias(), (std::vector<ViaStack>{{{1, 0}, {51, 0}, {2, 0}}}));

  t.add_electrical_param({1, 0}, ElectricalKind::SheetResistance, 0.1);
  t.add_electrical_param({1, 0}, ElectricalKind::SheetResistance, 0.2);
  t.add_electrical_param({51, 0}, ElectricalKind::ContactResistance, 5.0);
  // The order across layers is not checked, so the test searches for the first (1,0) entry instead
  // of using a fixed index.
  auto params = t.iter_electrical_params();
  ASSERT_EQ(params.size(), 3u);
  // Within one layer the insertion order is kept.
  auto first_m1 = std::find_if(params.begin(), params.end(), [](const auto& p) { return p.first == LayerId{1, 0}; });
  ASSERT_NE(first_m1, params.end());
  EXPECT_EQ(first_m1->second.value, 0.1);
  // Reading first_m1 + 1 assumes that the parameters of one layer sit next to each other in the
  // list.
  EXPECT_EQ((first_m1 + 1)->second.value, 0.2);
  EXPECT_EQ(t.iter_layer_defs().size(), 4u);
}

// The largest threshold among enabled rules with exactly matching LayerIds wins: min_width gives
// 120, then 100 once w120 is disabled. Inter spacing matches the pair in either order (40 both
// ways), intra spacing on l1 gives 30 for (l1,l1), and enclosure only matches in the order it was
// given.
TEST(Technology, rule_queries_take_the_largest_enabled_matching_threshold) {
  const LayerId l1{1, 0}, l2{2, 0}, l1b{1, 2};
  Technology t;
  ASSERT_TRUE(t.add_rule(rule_of("w100", RuleKind::min_width(100), RuleScope::intra(l1))).ok());
  ASSERT_TRUE(t.add_rule(rule_of("w120", RuleKind::min_width(120), RuleScope::intra(l1))).ok());
  ASSERT_TRUE(t.add_rule(rule_of("s_inter", RuleKind::min_spacing(40), RuleScope::inter(l1, l2))).ok());
  ASSERT_TRUE(t.add_rule(rule_of("s_intra", RuleKind::min_spacing(30), RuleScope::intra(l1))).ok());
  ASSERT_TRUE(t.add_rule(rule_of("enc", RuleKind::min_enclosure(50), RuleScope::inter(l2, l1))).ok());

  EXPECT_EQ(t.min_width(l1), 120u);
  EXPECT_EQ(t.min_width(l1b), std::nullopt);  // whole LayerIds are compared
  ASSERT_TRUE(t.disable_rule("w120").ok());
  EXPECT_EQ(t.min_width(l1), 100u);

  EXPECT_EQ(t.min_spacing(l1, l2), 40u);
  EXPECT_EQ(t.min_spacing(l2, l1), 40u);
  EXPECT_EQ(t.min_spacing(l1, l1), 30u);
  EXPECT_EQ(t.min_spacing(l2, l2), std::nullopt);

  EXPECT_EQ(t.min_enclosure(l2, l1), 50u);
  EXPECT_EQ(t.min_enclosure(l1, l2), std::nullopt);
}

}  // namespace
}  // namespace vemra
