/*
 * Tests for the technology text reports. report(color) gives a header, a count summary and
 * sections for layers, via stacks, active rules grouped by kind and electrical parameters.
 * summary() gives the header with the counts. The helpers tested are the kind labels, value texts,
 * severity letters, the layer-name map by number and the box-drawn rules table. Expected strings
 * are compared whole or searched as substrings, so column widths, padding and separators are all
 * part of what is checked.
 */
#include "project/tech_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "project/table.hpp"
#include "technology/technology.hpp"

namespace vemra {
namespace {

// Builds the 80-wide thick rule from a multibyte character, which cannot be repeated with
// std::string's count constructor.
std::string repeat(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

LayerStyle style() {
  return LayerStyle{"s", {1, 2, 3, 255}, true, FillStyle::Solid};
}

// Fills the second string field empty and defaults severity to Error, so only the fields the
// report prints vary.
DRCRule rule(std::string name, RuleKind kind, RuleScope scope, Severity sev = Severity::Error) {
  return DRCRule{std::move(name), "", kind, scope, sev};
}

// Layers out of order, a second datatype, a via, a function kind, rules of
// several kinds (one disabled, one naming an undefined layer) and parameters.
Technology demo_technology() {
  Technology t;
  t.name = "demo";
  t.add_layer_def({5, 0}, "metal2", style());
  t.set_layer_abbrev({5, 0}, "M2");
  // Layer 1 datatype 7 is added before datatype 0, yet the expected table lists metal1 first. The
  // m1pin row also shows metal1's abbreviation and kind.
  t.add_layer_def({1, 7}, "m1pin", style());
  t.add_layer_def({1, 0}, "metal1", style());
  t.set_layer_abbrev({1, 0}, "M1");
  t.set_layer_kind({1, 0}, LayerKind::function("metal"));
  t.add_layer_def({3, 0}, "via1", style());
  t.set_layer_kind({3, 0}, LayerKind::via({1, 0}, {5, 0}));
  EXPECT_TRUE(t.add_rule(rule("m1.w", RuleKind::min_width(100), RuleScope::intra({1, 0}))).ok());
  EXPECT_TRUE(
      t.add_rule(rule("v1.enc", RuleKind::min_enclosure(10), RuleScope::inter({1, 0}, {3, 0}), Severity::Warning))
          .ok());
  // Layer 9 is never defined, so the report prints "?" for it.
  EXPECT_TRUE(t.add_rule(rule("a.s", RuleKind::min_spacing(50), RuleScope::inter({1, 0}, {9, 0}))).ok());
  EXPECT_TRUE(t.add_rule(rule("ang", RuleKind::angle(45), RuleScope::intra({5, 0}))).ok());
  // Disabling this rule leaves four of the five rules active.
  EXPECT_TRUE(t.add_rule(rule("off", RuleKind::min_width(1), RuleScope::intra({1, 0}))).ok());
  EXPECT_TRUE(t.disable_rule("off").ok());
  t.add_electrical_param({1, 0}, ElectricalKind::SheetResistance, 0.08);
  t.add_electrical_param({3, 0}, ElectricalKind::ContactResistance, 2.0);
  return t;
}

// With nothing defined, the report is a newline, the header, a blank line and the thick rule. The
// summary still prints the layers line with a count of 0.
TEST(TechReport, empty_technology_report_is_header_and_thick_rule) {
  Technology t;
  EXPECT_EQ(t.report(false),
            "\nTechnology(\"<unnamed>\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n\n" + repeat("═", 80));
  EXPECT_EQ(t.summary(),
            "Technology(\"<unnamed>\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n"
            "     0  layers                    → .layers");
}

struct UnitCase {
  uint32_t dbu_per_um;
  uint32_t grid;
  const char* bracket;
};

// Nanometres per DBU is 1000 / dbu_per_um: 1000/3 gives 333.3333333333333 and 2000 gives 0.5. The
// grid in µm is grid / dbu_per_um to four places, so 5/2000 gives 0.0025. A zero dbu_per_um gives
// inf, and 0/0 gives NaN.
TEST(TechReport, header_prints_whole_nm_without_decimals_and_others_exactly) {
  const UnitCase cases[] = {
      {1000, 1, "[1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]"},
      {3, 1, "[1 DBU = 333.3333333333333 nm | drcGrid: 1 DBU (0.3333 µm)]"},
      {2000, 5, "[1 DBU = 0.5 nm | drcGrid: 5 DBU (0.0025 µm)]"},
      {1, 7, "[1 DBU = 1000 nm | drcGrid: 7 DBU (7.0000 µm)]"},
      {0, 1, "[1 DBU = inf nm | drcGrid: 1 DBU (inf µm)]"},
      {0, 0, "[1 DBU = inf nm | drcGrid: 0 DBU (NaN µm)]"},
  };
  for (const auto& c : cases) {
    Technology t;
    t.dbu_per_um = c.dbu_per_um;
    t.drc_grid_dbu = c.grid;
    SCOPED_TRACE(c.bracket);
    // The report starts with a newline, so the header is searched for. The summary must begin with
    // it, and rfind at position 0 checks exactly that prefix.
    EXPECT_NE(t.report(false).find(std::string("Technology(\"<unnamed>\")  ") + c.bracket + "\n"), std::string::npos);
    EXPECT_EQ(t.summary().rfind(std::string("Technology(\"<unnamed>\")  ") + c.bracket + "\n", 0), 0u);
  }
}

// The counts are four layers, one via stack from via1's kind, two layer kinds, four active rules
// and two parameters. Rule groups are ordered by label. Other shows "—" for single-layer rules and
// "?" for the undefined layer 9. Parameter values drop trailing zeros.
TEST(TechReport, full_plain_report_lists_every_section) {
  const std::string expected =
      "\n"
      "Technology(\"demo\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n"
      "     4  layers                    → .layers\n"
      "     1  via stacks                → iter_vias()\n"
      "     2  layer kinds               → .layers[n].kind\n"
      "     4  active DRC rules          → .active_rules\n"
      "     2  electrical params         → iter_electrical_params()\n"
      "\n"
      "tech.layers  (4)\n"
      "────────────────────────────────────────────────────────────────────────────────\n"
      "    ID  Name    Abbrev  Kind\n"
      "  ────  ──────  ────────────  ──────────────\n"
      "     1  metal1  M1            metal\n"
      "     1  m1pin   M1            metal\n"
      "     3  via1                  via\n"
      "     5  metal2  M2            \n"
      "\n"
      "tech.via_layers  (1)\n"
      "────────────────────────────────────────────────────────────────────────────────\n"
      "  Bottom          Cut             Top\n"
      "  ──────────────  ──────────────  ──────────────\n"
      "  metal1          via1            metal2\n"
      "\n"
      "tech.active_rules  (4)\n"
      "────────────────────────────────────────────────────────────────────────────────\n"
      "\n"
      "  MinAngle  (1)\n"
      "  Rule name                            Layer         Other         Value  Sev\n"
      "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
      "  ang                                 metal2             —           45°  E\n"
      "\n"
      "  MinEnclosure  (1)\n"
      "  Rule name                            Layer         Other         Value  Sev\n"
      "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
      "  v1.enc                              metal1          via1        10 DBU  W\n"
      "\n"
      "  MinSpacing  (1)\n"
      "  Rule name                            Layer         Other         Value  Sev\n"
      "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
      "  a.s                                 metal1             ?        50 DBU  E\n"
      "\n"
      "  MinWidth  (1)\n"
      "  Rule name                            Layer         Other         Value  Sev\n"
      "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
      "  m1.w                                metal1             —       100 DBU  E\n"
      "\n"
      "tech.electrical_parameters  (2)\n"
      "────────────────────────────────────────────────────────────────────────────────\n"
      "  Kind                  Layer           Value\n"
      "  ────────────────────  ──────────────  ────────────\n"
      "  SheetResistance       metal1          0.08\n"
      "  ContactResistance     via1            2\n"
      "\n"
      "════════════════════════════════════════════════════════════════════════════════";
  EXPECT_EQ(demo_technology().report(false), expected);
}

// The summary has no leading newline and no closing rule.
TEST(TechReport, summary_lists_nonzero_counts_without_styles) {
  EXPECT_EQ(demo_technology().summary(),
            "Technology(\"demo\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n"
            "     4  layers                    → .layers\n"
            "     1  via stacks                → iter_vias()\n"
            "     2  layer kinds               → .layers[n].kind\n"
            "     4  active DRC rules          → .active_rules\n"
            "     2  electrical params         → iter_electrical_params()");
}

// Colour mode adds bold, dim, cyan and yellow escapes around the text without changing it.
TEST(TechReport, colour_mode_wraps_title_and_sections_in_ansi_codes) {
  const Technology t = demo_technology();
  const std::string plain = t.report(false);
  const std::string color = t.report(true);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(color.rfind("\n\x1b[1mTechnology(\"demo\")\x1b[0m  \x1b[2m[1 DBU = 1 nm", 0), 0u);
  EXPECT_NE(color.find("µm)]\x1b[0m\n"), std::string::npos);
  EXPECT_NE(color.find("\x1b[2m→ .layers\x1b[0m\n"), std::string::npos);
  EXPECT_NE(color.find("\n\x1b[1m\x1b[36mtech.layers  (4)\x1b[0m\n"), std::string::npos);
  EXPECT_NE(color.find("\n  \x1b[33m\x1b[1mMinWidth  (1)\x1b[0m\n"), std::string::npos);
  EXPECT_NE(color.find("\x1b[1m    ID  Name    Abbrev  Kind\x1b[0m\n"), std::string::npos);
  // Removing the escapes gives the plain report back.
  std::string stripped;
  // Each escape ends at its 'm'. Jumping i there and letting the loop increment step past it drops
  // the whole escape, for example all of "\x1b[1m".
  for (size_t i = 0; i < color.size(); ++i) {
    if (color[i] == '\x1b') {
      i = color.find('m', i);
      continue;
    }
    stripped += color[i];
  }
  EXPECT_EQ(stripped, plain);
}

// "métal1" is 7 bytes, so the Name column and its rule are 7 wide rather than 6, and "Name" is
// padded to 7.
TEST(TechReport, name_column_is_as_wide_as_the_longest_name_in_bytes) {
  Technology t;
  t.add_layer_def({1, 0}, "métal1", style());  // 7 bytes, 6 characters
  const std::string r = t.report(false);
  EXPECT_NE(r.find("\n    ID  Name     Abbrev  Kind\n"), std::string::npos);
  EXPECT_NE(r.find("\n  ────  ───────  ────────────  ──────────────\n"), std::string::npos);
  EXPECT_NE(r.find("\n     1  métal1                 \n"), std::string::npos);
}

TEST(TechReport, quoted_name_escapes_quotes) {
  Technology t;
  t.name = "a\"b";
  // The inner quote appears backslash-escaped inside the quoted name.
  EXPECT_EQ(t.summary().rfind("Technology(\"a\\\"b\")  [", 0), 0u);
}

TEST(TechReport, helper_texts_of_kinds_values_and_severities) {
  // The Angle tag's label is MinAngle, unlike GridAlignment, which keeps its own name.
  EXPECT_STREQ(rule_kind_label(RuleKind::Tag::Angle), "MinAngle");
  EXPECT_STREQ(rule_kind_label(RuleKind::Tag::GridAlignment), "GridAlignment");
  EXPECT_EQ(rule_value_text(RuleKind::angle(90)), "90°");
  // 5000000000 exceeds 32 bits and must print in full with the area unit.
  EXPECT_EQ(rule_value_text(RuleKind::min_area(5000000000ull)), "5000000000 DBU²");
  EXPECT_EQ(rule_value_text(RuleKind::grid_alignment(5)), "5 DBU");
  EXPECT_STREQ(severity_letter(Severity::Warning), "W");
  EXPECT_STREQ(severity_letter(Severity::Error), "E");
}

// Layer 1 has datatypes 0 (metal1) and 7 (m1pin), and the lowest, 0, gives the name. Layer 9
// appears only in a rule, so it has no entry.
TEST(TechReport, layer_names_by_number_take_the_lowest_datatype) {
  const auto names = layer_names_by_number(demo_technology());
  EXPECT_EQ(names.at(1), "metal1");
  EXPECT_EQ(names.at(3), "via1");
  EXPECT_EQ(names.count(9), 0u);
}

TEST(RulesTable, rules_sorted_by_name_in_a_box_drawn_table) {
  // Narrow enough to fit any terminal, so wrapping never applies here.
  const std::vector<DRCRule> rules = {
      rule("b", RuleKind::min_spacing(50), RuleScope::inter({1, 0}, {9, 0}), Severity::Warning),
      rule("a", RuleKind::angle(45), RuleScope::intra({2, 0})),
  };
  const std::unordered_map<uint16_t, std::string> names = {{1, "m1"}, {2, "poly"}};
  // Rows are sorted by name, so "a" comes before "b". An inter-layer rule shows "first / second",
  // with "?" for layer 9, which is missing from the map. Each column is as wide as its longest
  // cell.
  EXPECT_EQ(format_rules_table(rules, names, false),
            "┌──────┬────────────┬────────┬────────┬─────┐\n"
            "│ Rule ┆ Kind       ┆ Layer  ┆ Value  ┆ Sev │\n"
            "╞══════╪════════════╪════════╪════════╪═════╡\n"
            "│ a    ┆ MinAngle   ┆ poly   ┆ 45°    ┆ E   │\n"
            "├╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
            "│ b    ┆ MinSpacing ┆ m1 / ? ┆ 50 DBU ┆ W   │\n"
            "└──────┴────────────┴────────┴────────┴─────┘");
}

TEST(RulesTable, bold_header_marks_only_header_cells) {
  const std::vector<DRCRule> rules = {rule("w", RuleKind::min_area(7), RuleScope::intra({1, 0}))};
  const std::string table = format_rules_table(rules, {}, true);
  // Only the header texts are wrapped in bold. Padding stays outside the escapes and follows the
  // visible width, so "Kind" is padded to the 7 characters of "MinArea".
  EXPECT_NE(table.find("│ \x1b[1mRule\x1b[0m ┆ \x1b[1mKind\x1b[0m    ┆ \x1b[1mLayer\x1b[0m ┆ \x1b[1mValue\x1b[0m  ┆ "
                       "\x1b[1mSev\x1b[0m │\n"),
            std::string::npos);
  // With an empty name map, the layer shows as "?".
  EXPECT_NE(table.find("│ w    ┆ MinArea ┆ ?     ┆ 7 DBU² ┆ E   │"), std::string::npos);
  EXPECT_EQ(format_rules_table(rules, {}, false).find('\x1b'), std::string::npos);
}

TEST(RulesTable, equal_names_keep_their_list_order) {
  const std::vector<DRCRule> rules = {
      rule("x", RuleKind::min_width(1), RuleScope::intra({1, 0})),
      rule("x", RuleKind::min_width(2), RuleScope::intra({1, 0})),
      rule("X", RuleKind::min_width(3), RuleScope::intra({1, 0})),
  };
  const std::string table = format_rules_table(rules, {}, false);
  const size_t p3 = table.find("3 DBU"), p1 = table.find("1 DBU"), p2 = table.find("2 DBU");
  ASSERT_NE(p3, std::string::npos);
  // Equal names keep their list order, so the sort is stable. 'X' (0x58) sorts before 'x' (0x78).
  EXPECT_LT(p3, p1);  // "X" sorts before "x" byte-wise
  EXPECT_LT(p1, p2);
}

}  // namespace
}  // namespace vemra
