/*
 * Checks TechFileReader, which reads tech file text or a file into a Technology. Layers are keyed
 * by LayerId, rules, vias and electrical parameters attach to them, and lengths are converted from
 * µm to DBU at 1000 per µm. The conversion and colour helpers in tf are also tested directly.
 * Errors come in three kinds: parse errors pass through unchanged, translation problems become
 * "invalid tech file entry" messages, and file problems become read errors that begin with the
 * path. parse_ok and parse_error wrap parse_str for the in-memory cases, and TechFileOnDisk writes
 * real files into a scratch directory.
 */
#include "io/tf_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include "io/tf_translate.hpp"
#include "support/scratch_dir.hpp"

namespace vemra {
namespace {

namespace tf = tech_file;

// The data directory is found from this source file's own path via __FILE__.
const std::string kDataDir = std::filesystem::path(__FILE__).parent_path() / "data";

// Every LayerId built in these tests has 0 as its second field.
constexpr LayerId M1{31, 0};
constexpr LayerId V1{51, 0};
constexpr LayerId M2{32, 0};
constexpr LayerId PO{10, 0};

Technology parse_ok(std::string_view text) {
  auto r = TechFileReader::parse_str(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : display_text(r.error()));
  return r.ok() ? std::move(r).value() : Technology{};
}

// The "no error" result makes a successful parse show up as a readable mismatch against the
// expected message.
std::string parse_error(std::string_view text) {
  auto r = TechFileReader::parse_str(text);
  return r.ok() ? "no error" : display_text(r.error());
}

// drc_grid_dbu 5 follows from a 0.005 µm grid times 1000 DBU per µm.
TEST(TechFileReader, sample_file_loads_layers_vias_rules_and_electrical_parameters) {
  auto r = TechFileReader::read_file(kDataDir + "/sample.tf");
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Technology& t = r.value();
  EXPECT_EQ(t.name, "sample");
  EXPECT_EQ(t.drc_grid_dbu, 5u);
  EXPECT_EQ(t.dbu_per_um, 1000u);
  EXPECT_EQ(t.iter_layer_info().size(), 4u);

  const LayerInfo* m1 = t.get_layer_info(M1);
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(m1->def.name, "METAL1");
  // The colour comes from layer_color of the layer number, here 31.
  EXPECT_EQ(m1->def.style, (LayerStyle{"METAL1", tf::layer_color(31), true, FillStyle::Solid}));
  EXPECT_EQ(m1->abbrev, "M1");
  EXPECT_EQ(m1->purpose, "pin");                      // the later stream entry replaces "drawing"
  EXPECT_EQ(m1->kind, LayerKind::function("metal"));  // the first function wins
  EXPECT_EQ(m1->electrical, (std::vector<ElectricalParameter>{{ElectricalKind::SheetResistance, 0.08}}));

  const LayerInfo* v1 = t.get_layer_info(V1);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->kind, LayerKind::via(M1, M2));  // not overwritten by the "cut" function
  EXPECT_EQ(v1->electrical, (std::vector<ElectricalParameter>{{ElectricalKind::ContactResistance, 2.5}}));
  EXPECT_EQ(t.get_layer_info(M2)->abbrev, "M2");
  EXPECT_TRUE(t.get_layer_info(M2)->kind.is_unspecified());
  EXPECT_EQ(t.get_layer_info(PO)->abbrev, "POLY");
  EXPECT_EQ(t.get_layer_info(PO)->kind, LayerKind::function("poly"));
  EXPECT_EQ(t.iter_vias(), (std::vector<ViaStack>{{M1, V1, M2}}));

  // Builds an expected entry with an empty second string, Error severity, the flag set to true and
  // the tech-file origin.
  auto rule = [](std::string name, RuleKind kind, RuleScope scope) {
    return RuleEntry{DRCRule{std::move(name), "", kind, scope, Severity::Error}, true, kRuleOriginTechFile};
  };
  // Without a comment name, a rule is named "<keyword>.<layer>", with the second layer appended
  // for pairs. Repeats get _2, then _3, as in METAL1_2 and METAL1_3. Values are in DBU: 0.1 µm
  // gives 100, and 0.0124 µm² gives 12400 DBU².
  std::vector<RuleEntry> expected = {
      rule("M1.W.1", RuleKind::min_width(100), RuleScope::intra(M1)),
      rule("minWidth.METAL1", RuleKind::min_width(120), RuleScope::intra(M1)),
      rule("minWidth.METAL1_2", RuleKind::min_width(140), RuleScope::intra(M1)),
      rule("minWidth.METAL1_3", RuleKind::min_width(160), RuleScope::intra(M1)),
      rule("minSpacing.METAL1", RuleKind::min_spacing(100), RuleScope::intra(M1)),
      rule("minSpacing.METAL1.METAL2", RuleKind::min_spacing(50), RuleScope::inter(M1, M2)),
      rule("minNotch.METAL2", RuleKind::min_notch(70), RuleScope::intra(M2)),
      rule("minArea.METAL1", RuleKind::min_area(12400), RuleScope::intra(M1)),
      rule("V1.EN.1", RuleKind::min_enclosure(10), RuleScope::inter(M1, V1)),
  };
  EXPECT_EQ(t.rules(), expected);
}

// Without a grid, the DRC grid defaults to 1 DBU. parse_str gives no name, since only read_file
// takes one from the path.
TEST(TechFileReader, empty_text_gives_a_technology_with_defaults) {
  Technology t = parse_ok("; nothing here\nunknownSection( ( 1 2 ) )");
  EXPECT_TRUE(t.iter_layer_info().empty());
  EXPECT_TRUE(t.rules().empty());
  EXPECT_EQ(t.drc_grid_dbu, 1u);
  EXPECT_EQ(t.dbu_per_um, 1000u);
  EXPECT_EQ(t.name, "");
}

// A length converts when µm times 1000 lies within 0.001 of a whole number. Negative results clamp
// to 0, huge ones saturate to 4294967295, and inf and NaN are rejected with "inf" and "NaN" in the
// text.
TEST(TechFileTranslation, lengths_convert_only_when_whole_in_dbu) {
  struct Case {
    double um;
    std::optional<uint32_t> dbu;
    const char* error;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.1, 100, nullptr},
      {2.0, 2000, nullptr},
      {0.0100004, 10, nullptr},  // within 0.001 DBU
      {-0.1, 0, nullptr},
      {5e6, 4294967295u, nullptr},
      {0.0005, std::nullopt,
       "length 0.0005 µm does not convert to a whole number of DBU (got 0.5000, expected integer)"},
      {inf, std::nullopt, "length inf µm does not convert to a whole number of DBU (got inf, expected integer)"},
      {-inf, std::nullopt, "length -inf µm does not convert to a whole number of DBU (got -inf, expected integer)"},
      {std::nan(""), std::nullopt,
       "length NaN µm does not convert to a whole number of DBU (got NaN, expected integer)"},
  };
  for (const Case& c : cases) {
    // 0.0100004 × 1000 = 10.0004, which is 0.0004 from 10 and under the 0.001 limit, so the result
    // is 10. 0.0005 × 1000 = 0.5 fails.
    auto r = tf::convert_length(c.um);
    if (c.dbu) {
      ASSERT_TRUE(r.ok()) << c.um;
      EXPECT_EQ(r.value(), *c.dbu) << c.um;
    } else {
      ASSERT_FALSE(r.ok()) << c.um;
      EXPECT_EQ(r.error(), IoError::tech_file_entry(c.error)) << c.um;
    }
  }
}

TEST(TechFileTranslation, areas_convert_in_dbu_squared) {
  // Areas scale by 1000² = 1e6: 0.0124 × 1e6 = 12400, 1e20 saturates to the uint64 maximum, and
  // 0.0000005 × 1e6 = 0.5 is rejected.
  EXPECT_EQ(tf::convert_area(0.0124).value(), 12400u);
  EXPECT_EQ(tf::convert_area(1e20).value(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(display_text(tf::convert_area(0.0000005).error()),
            "invalid tech file entry: area 0.0000005 µm² does not convert to a whole number of DBU² (got 0.5000, "
            "expected integer)");
  EXPECT_FALSE(tf::convert_area(std::numeric_limits<double>::infinity()).ok());
}

TEST(TechFileTranslation, layer_colours_follow_the_golden_angle_hue_walk) {
  const std::pair<uint32_t, Rgba> cases[] = {
      {0, {216, 75, 75, 255}},  {1, {75, 216, 116, 255}}, {2, {158, 75, 216, 255}},  {3, {216, 199, 75, 255}},
      {4, {75, 193, 216, 255}}, {5, {216, 75, 152, 255}}, {10, {205, 75, 216, 255}}, {100, {191, 216, 75, 255}},
  };
  // These are fixed expected colours per layer number, each with alpha 255.
  for (auto [n, rgba] : cases) EXPECT_EQ(tf::layer_color(n), rgba) << n;
}

// Only the first mfgGrid counts. mfgGridResolution must convert to the same DBU value, here 5, and
// 10 fails. An mfgGrid that is not whole in DBU fails the length conversion.
TEST(TechFileTranslation, grid_parameter_and_resolution_must_agree) {
  const char* controls = "controls( techParams( ( mfgGrid 0.005 ) ( mfgGrid 0.01 ) ) )";
  EXPECT_EQ(parse_ok(controls).drc_grid_dbu, 5u);  // the first mfgGrid counts
  EXPECT_EQ(parse_ok(std::string(controls) + "physicalRules( mfgGridResolution( ( 0.005 ) ) )").drc_grid_dbu, 5u);
  EXPECT_EQ(parse_error(std::string(controls) + "physicalRules( mfgGridResolution( ( 0.01 ) ) )"),
            "invalid tech file entry: mfgGridResolution (0.01 µm = 10 DBU) does not match techParams mfgGrid (0.005 "
            "µm = 5 DBU)");
  // Without an mfgGrid parameter the resolution is not even converted.
  EXPECT_EQ(parse_ok("physicalRules( mfgGridResolution( ( 0.0001234 ) ) )").drc_grid_dbu, 1u);
  EXPECT_EQ(parse_error("controls( techParams( ( mfgGrid 0.0005 ) ) )"),
            "invalid tech file entry: length 0.0005 µm does not convert to a whole number of DBU (got 0.5000, expected "
            "integer)");
}

struct EntryError {
  const char* name;
  std::string text;
  std::string expected;
};

// Shown in test listings instead of the raw bytes.
void PrintTo(const EntryError& c, std::ostream* os) {
  *os << c.name;
}

class TechFileEntryError : public ::testing::TestWithParam<EntryError> {};

TEST_P(TechFileEntryError, stops_the_translation) {
  EXPECT_EQ(parse_error(GetParam().text), GetParam().expected);
}

// Defines M1 as layer 1 and M2 as layer 2. The trailing newline starts each appended section on
// its own line.
const std::string kLayers = "layerDefinitions( techLayers( ( M1 1 ) ( M2 2 ) ) )\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TechFileEntryError,
    ::testing::Values(
        EntryError{"rule_on_unknown_layer", kLayers + "physicalRules( spacingRules( ( minWidth \"X\" 0.1 ) ) )",
                   "invalid tech file entry: unknown layer 'X' referenced in rule"},
        EntryError{"rule_on_unknown_second_layer",
                   kLayers + "physicalRules( spacingRules( ( minSpacing \"M1\" \"m2\" 0.1 ) ) )",
                   "invalid tech file entry: unknown layer 'm2' referenced in rule"},
        EntryError{"abbreviation_is_no_layer_name",
                   "layerDefinitions( techLayers( ( METAL1 1 M1 ) ) ) physicalRules( spacingRules( ( minWidth \"M1\" "
                   "0.1 ) ) )",
                   "invalid tech file entry: unknown layer 'M1' referenced in rule"},
        EntryError{"infinite_rule_value", kLayers + "physicalRules( spacingRules( ( minWidth \"M1\" 1e999 ) ) )",
                   "invalid tech file entry: length inf µm does not convert to a whole number of DBU (got inf, "
                   "expected integer)"},
        EntryError{"fractional_area", kLayers + "physicalRules( spacingRules( ( minArea \"M1\" 0.0000005 ) ) )",
                   "invalid tech file entry: area 0.0000005 µm² does not convert to a whole number of DBU² (got "
                   "0.5000, expected integer)"},
        EntryError{"generated_name_collides_with_comment_name",
                   kLayers + "physicalRules( spacingRules( ( minWidth \"M1\" 0.1 ) ;minWidth.M1_2\n"
                             "( minWidth \"M1\" 0.1 )\n( minWidth \"M1\" 0.1 ) ) )",
                   "invalid tech file entry: duplicate DRC rule name: 'minWidth.M1_2'"},
        EntryError{"layer_number_beyond_16_bits", "layerDefinitions( techLayers( ( M1 65536 ) ) )",
                   "invalid tech file entry: layer number 65536 of layer 'M1' is outside the range 0 to 65535"}),
    [](const auto& info) { return std::string(info.param.name); });

// 10.7 truncates to 10, so A and C share layer 10. The later definition, C, sets the name and
// abbreviation, and the rule on "A" still lands on layer 10. 65535 is accepted as the top of the
// range.
TEST(TechFileTranslation, layer_definitions_truncate_fractions_and_redefine_by_number) {
  Technology t = parse_ok(
      "layerDefinitions( techLayers( ( A 10.7 ) ( B 65535 bee ) ( C 10 ) ) )"
      "physicalRules( spacingRules( ( minWidth \"A\" 0.1 ) ) )");
  // A and C share layer 10: C's name and style win, and "A" still resolves.
  ASSERT_NE(t.get_layer_def({10, 0}), nullptr);
  EXPECT_EQ(t.get_layer_def({10, 0})->name, "C");
  EXPECT_EQ(t.get_layer_info({10, 0})->abbrev, "C");
  EXPECT_EQ(t.get_layer_info({65535, 0})->abbrev, "bee");
  ASSERT_EQ(t.rules().size(), 1u);
  EXPECT_EQ(t.rules()[0].rule.scope, RuleScope::intra({10, 0}));
}

TEST(TechFileTranslation, negative_layer_numbers_become_zero_and_stream_numbers_are_not_checked) {
  // Stream layer numbers are not used for anything, so out-of-range ones
  // must not fail an otherwise good file.
  Technology t = parse_ok(
      "layerDefinitions( techLayers( ( M1 -3 ) ) )"
      "layerRules( streamLayers( ( ( \"M1\" \"drawing\" ) 70000 -1 t ) ) )");
  // The layer number -3 clamps to layer 0.
  ASSERT_NE(t.get_layer_def({0, 0}), nullptr);
  EXPECT_EQ(t.get_layer_def({0, 0})->name, "M1");
  EXPECT_EQ(t.get_layer_info({0, 0})->purpose, std::optional<std::string>("drawing"));
}

// Unlike in rules, an unknown name in viaLayers, layerFunctions, streamLayers or
// characterizationRules is dropped without an error. Both via tuples name X, so no via is stored.
TEST(TechFileTranslation, references_to_unknown_layers_are_skipped_outside_rules) {
  Technology t = parse_ok(kLayers +
                          "layerRules( viaLayers( ( M1 X M2 ) ( M1 M2 X ) ) layerFunctions( ( X \"metal\" ) ) "
                          "streamLayers( ( ( \"X\" \"pin\" ) 1 0 t ) ) )"
                          "electricalRules( characterizationRules( ( sheetRes \"X\" 1 ) ) )");
  EXPECT_TRUE(t.iter_vias().empty());
  EXPECT_TRUE(t.iter_electrical_params().empty());
  EXPECT_TRUE(t.get_layer_info({1, 0})->kind.is_unspecified());
  EXPECT_FALSE(t.get_layer_info({1, 0})->purpose.has_value());
}

TEST(TechFileTranslation, capacitances_are_skipped_contact_res_is_a_contact_and_any_other_word_a_sheet_resistance) {
  Technology t = parse_ok(kLayers +
                          "electricalRules( characterizationRules( ( sheetRes \"M1\" 0.1 ) ( Rsh \"M1\" 0.07 ) "
                          "( areaCap \"M1\" 3e-5 ) ( fringeCap \"M1\" 2e-5 ) ( edgeCapacitance \"M1\" 1e-5 ) "
                          "( CAPACITANCE \"M1\" 4e-5 ) ( contactRes \"M2\" 4 ) ( sheetRes \"M1\" 0.2 ) "
                          "( resistance \"M1\" 0.3 ) ( contactres \"M1\" 0.4 ) ) )");
  // The four capacitance words, including the all-caps CAPACITANCE, add nothing. Only the exact
  // spelling contactRes gives a contact resistance: lowercase contactres and every other word give
  // a sheet resistance, kept in file order.
  EXPECT_EQ(t.get_layer_info({1, 0})->electrical,
            (std::vector<ElectricalParameter>{{ElectricalKind::SheetResistance, 0.1},
                                              {ElectricalKind::SheetResistance, 0.07},
                                              {ElectricalKind::SheetResistance, 0.2},
                                              {ElectricalKind::SheetResistance, 0.3},
                                              {ElectricalKind::SheetResistance, 0.4}}));
  EXPECT_EQ(t.get_layer_info({2, 0})->electrical,
            (std::vector<ElectricalParameter>{{ElectricalKind::ContactResistance, 4}}));
}

TEST(TechFileTranslation, negative_rule_values_clamp_to_zero) {
  Technology t = parse_ok(kLayers + "physicalRules( spacingRules( ( minSpacing \"M1\" -0.1 ) ) )");
  ASSERT_EQ(t.rules().size(), 1u);
  // -0.1 µm clamps to 0 DBU instead of failing.
  EXPECT_EQ(t.rules()[0].rule.kind, RuleKind::min_spacing(0));
}

class TechFileOnDisk : public test::ScratchDirTest {
 protected:
  // Binary mode writes the content bytes unchanged, with no newline translation.
  std::string write(const std::string& name, const std::string& content) {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
};

// Each read failure message starts with the path and then gives the cause: a missing file, a
// directory, or bytes that are not valid UTF-8.
TEST_F(TechFileOnDisk, unreadable_inputs_are_read_errors_that_start_with_the_path) {
  std::string missing = dir_ + "/foo.tf";
  EXPECT_EQ(display_text(TechFileReader::read_file(missing).error()),
            "tech file read failed: " + missing + ": No such file or directory");
  EXPECT_EQ(display_text(TechFileReader::read_file(dir_).error()),
            "tech file read failed: " + dir_ + ": Is a directory");
  std::string latin1 = write("latin1.tf",
                             "; Gr\xF6\xDF"
                             "e\n");
  EXPECT_EQ(display_text(TechFileReader::read_file(latin1).error()),
            "tech file read failed: " + latin1 + ": stream did not contain valid UTF-8");
}

// The name is the file name without its last extension, so tech.rev2.tf keeps ".rev2".
// std::filesystem treats ".tf" as a stem with no extension, so it stays whole.
TEST_F(TechFileOnDisk, technology_is_named_after_the_file_stem) {
  const std::pair<const char*, const char*> cases[] = {
      {"demo.tf", "demo"}, {"tech.rev2.tf", "tech.rev2"}, {"noext", "noext"}, {".tf", ".tf"}};
  for (auto [file, name] : cases) {
    auto r = TechFileReader::read_file(write(file, "layerDefinitions( techLayers( ( M1 1 ) ) )"));
    ASSERT_TRUE(r.ok()) << file;
    EXPECT_EQ(r.value().name, name);
  }
}

TEST_F(TechFileOnDisk, parse_errors_pass_through_unchanged) {
  auto r = TechFileReader::read_file(write("bad.tf", "layerDefinitions(\n techLayers(\n ( M1\n ( ) ) ) )"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(display_text(r.error()),
            "tech file parse error at line 4: expected number in techLayers number, got OpenParen");
}

}  // namespace
}  // namespace vemra
