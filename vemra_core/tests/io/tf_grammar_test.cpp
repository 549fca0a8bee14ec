/*
 * Checks that tokenize followed by parse turns tech file text into a TechFileDto. Known sections
 * and subsections fill their lists in file order, repeated sections append, and unknown groups and
 * stray tokens are skipped. parse_text chains the two stages so that a scanner error wins over any
 * parse error, and parse_ok turns a failure into a test failure that shows the message.
 * GrammarFailure pins exact error texts and line numbers. The last two tests drive Cursor and
 * skip_balanced_parens directly.
 */
#include "io/tf_grammar.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vemra::tech_file {
namespace {

// A tokenize failure returns before parse runs. This is why scanner_error_comes_first reports the
// '@' and not the unknown rule keyword earlier in the same text.
Result<TechFileDto, IoError> parse_text(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return Err(tokens.error());
  return parse(std::move(tokens).value());
}

TechFileDto parse_ok(std::string_view text) {
  auto r = parse_text(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : display_text(r.error()));
  // An empty record on failure lets the caller's comparison still run after the EXPECT has logged
  // the message.
  return r.ok() ? r.value() : TechFileDto{};
}

// A trailing comment after a rule tuple becomes that rule's name (M1.W.1), and a comment after ')'
// of a list is dropped. Bare and quoted layer names are both accepted.
TEST(TechFileGrammar, commented_minimal_file_is_read_completely) {
  const char* text = R"(; a comment line
layerDefinitions(
  techLayers(
    ( M1 10 m1 )
    ( "M2" 11 )
  ) ;techLayers
)
physicalRules(
  spacingRules(
    ( minWidth "M1" 0.1 )        ; M1.W.1
    ( minSpacing "M1" "M2" 0.05 )
  )
  mfgGridResolution( ( 0.005 ) )
)
)";
  TechFileDto expected;
  // A layer tuple is written as name, number, optional abbreviation, but stored as {name, abbrev,
  // number}. The missing abbreviation of "M2" falls back to the name.
  expected.tech_layers = {{"M1", "m1", 10}, {"M2", "M2", 11}};
  // The second layer is an empty string for single-layer rules, and the last field is the optional
  // name taken from a comment.
  expected.rules = {{RuleDeclKind::Width, "M1", "", 0.1, "M1.W.1"},
                    {RuleDeclKind::SpacingPair, "M1", "M2", 0.05, std::nullopt}};
  expected.mfg_grid_resolution = 0.005;
  EXPECT_EQ(parse_ok(text), expected);
}

// The second layerDefinitions at the end appends M2 after M1 and VIA1, so a repeated section adds
// to its list instead of replacing it. viewTypeUnits, techDisplays and equivalentLayers set
// nothing the expected record lacks, or the equality would fail.
TEST(TechFileGrammar, every_known_section_lands_in_its_list_in_file_order) {
  const char* text = R"(
controls( techParams( ( mfgGrid 0.005 ) ( other 2 ) ) viewTypeUnits( ( maskLayout "micron" 1000 ) ) )
layerDefinitions(
  techPurposes( ( drawing 252 drw ) ( pin 251 ) )
  techLayers( ( M1 31 ) ( VIA1 51 V1 ) )
  techLayerPurposePriorities( ( M1 drawing ) ( "VIA1" "pin" ) )
  techDisplays( ( M1 drawing M1 t t t t t ) )
)
layerRules(
  equivalentLayers( ( "M1" "M1x" ) )
  viaLayers( ( M1 VIA1 "M2" ) )
  streamLayers( ( ( "M1" "drawing" ) 31 0 t ) ( ( "M1" "pin" ) 31 2 nil ) )
  layerFunctions( ( M1 "metal" 1 ) ( "VIA1" "cut" ) )
)
physicalRules(
  orderedSpacingRules( ( minEnclosure "M1" "VIA1" 0.01 ) ;enc
  )
  spacingRules( ( minArea "M1" 0.0124 ) ( minNotch "M1" 0.07 ) ( minSpacing "M1" 0.06 ) )
  mfgGridResolution( ( 5e-3 ) )
)
electricalRules( characterizationRules(
  ( sheetRes "M1" 0.08 ) ; metal one
  ( contactRes "VIA1" 2 )
  ( areaCap "M1" 3.5e-5 )
) )
layerDefinitions( techLayers( ( M2 32 ) ) )
)";
  TechFileDto e;
  // The integer 2 in techParams is stored as the double 2.0.
  e.tech_params = {{"mfgGrid", 0.005}, {"other", 2.0}};
  e.tech_purposes = {{"drawing", "drw", 252}, {"pin", "pin", 251}};
  e.tech_layers = {{"M1", "M1", 31}, {"VIA1", "V1", 51}, {"M2", "M2", 32}};
  e.purpose_priorities = {{"M1", "drawing"}, {"VIA1", "pin"}};
  e.via_layers = {{"M1", "VIA1", "M2"}};
  // The tuple ((layer purpose) number datatype flag) maps in that order, and nil gives a false
  // translate flag.
  e.stream_layers = {{"M1", "drawing", 31, 0, true}, {"M1", "pin", 31, 2, false}};
  // The mask is optional: VIA1 has no third element, so it stays nullopt.
  e.layer_functions = {{"M1", "metal", 1u}, {"VIA1", "cut", std::nullopt}};
  // orderedSpacingRules and spacingRules feed one rules list in file order, and the ";enc" comment
  // names the enclosure rule.
  e.rules = {{RuleDeclKind::Enclosure, "M1", "VIA1", 0.01, "enc"},
             {RuleDeclKind::Area, "M1", "", 0.0124, std::nullopt},
             {RuleDeclKind::Notch, "M1", "", 0.07, std::nullopt},
             {RuleDeclKind::Spacing, "M1", "", 0.06, std::nullopt}};
  // 5e-3 in exponent form parses to the same 0.005.
  e.mfg_grid_resolution = 0.005;
  // On characterization entries the trailing comment is kept as a separate optional field, "metal
  // one".
  e.electrical = {{"sheetRes", "M1", "metal one", 0.08},
                  {"contactRes", "VIA1", std::nullopt, 2.0},
                  {"areaCap", "M1", std::nullopt, 3.5e-5}};
  EXPECT_EQ(parse_ok(text), e);
}

// None of these raise an error: empty text, comment-only text, unknown top-level words, numbers,
// strings and balanced groups, a leading ')', or an unknown subsection inside a known section.
// Each yields the default record.
TEST(TechFileGrammar, texts_without_known_sections_give_an_empty_record) {
  for (const char* text : {"", "; just comments\n; more\n", "foo ( 1 ( 2 ) x ) bar()", ") 5 \"stray\" ( 7.5 )",
                           "layerRules( unknownSub( ( a b ) ) )"}) {
    EXPECT_EQ(parse_ok(text), TechFileDto{}) << text;
  }
}

TEST(TechFileGrammar, stray_tokens_and_unknown_groups_do_not_disturb_later_sections) {
  TechFileDto r = parse_ok(") 12 foo ( 1 ( 2 ) x ) layerDefinitions( techLayers( ( M1 1 ) ) )");
  ASSERT_EQ(r.tech_layers.size(), 1u);
  EXPECT_EQ(r.tech_layers[0].name, "M1");
}

TEST(TechFileGrammar, layer_numbers_are_kept_as_written_and_abbreviation_defaults_to_name) {
  TechFileDto r = parse_ok("layerDefinitions( techLayers( ( M1 10 ) ( M2 10.7 x ) ( M3 -3 \"q\" ) ) )");
  std::vector<LayerDeclDto> expected = {{"M1", "M1", 10}, {"M2", "x", 10.7}, {"M3", "q", -3}};
  EXPECT_EQ(r.tech_layers, expected);
}

TEST(TechFileGrammar, translate_flag_is_set_only_by_the_word_t) {
  // The comparison is exact and case-sensitive, so "true" and "T" both leave translate false.
  TechFileDto r = parse_ok(
      "layerRules( streamLayers( ( ( \"A\" \"d\" ) 1 0 t ) ( ( \"A\" \"d\" ) 1 0 true ) ( ( \"A\" \"d\" ) 1 0 T ) ) )");
  ASSERT_EQ(r.stream_layers.size(), 3u);
  EXPECT_TRUE(r.stream_layers[0].translate);
  EXPECT_FALSE(r.stream_layers[1].translate);
  EXPECT_FALSE(r.stream_layers[2].translate);
}

TEST(TechFileGrammar, last_grid_resolution_wins_and_mask_saturates) {
  // A second mfgGridResolution overwrites the first. Masks are converted to unsigned 32 bits: -4
  // clamps to 0, 5e12 saturates to 4294967295, and 2.9 truncates to 2.
  TechFileDto r = parse_ok(
      "physicalRules( mfgGridResolution( ( 0.005 ) ) mfgGridResolution( ( 0.001 ) ) )"
      "layerRules( layerFunctions( ( M1 \"metal\" -4 ) ( M2 \"metal\" 5e12 ) ( M3 \"metal\" 2.9 ) ) )");
  EXPECT_EQ(r.mfg_grid_resolution, 0.001);
  ASSERT_EQ(r.layer_functions.size(), 3u);
  EXPECT_EQ(r.layer_functions[0].mask, 0u);
  EXPECT_EQ(r.layer_functions[1].mask, 4294967295u);
  EXPECT_EQ(r.layer_functions[2].mask, 2u);
}

// name becomes the test name suffix and the printed label; expected is the full display_text of
// the error.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string expected;
};

// Shown in test listings instead of the raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class GrammarFailure : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GrammarFailure, reports_message_and_line) {
  auto r = parse_text(GetParam().text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(display_text(r.error()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrammarFailure,
    ::testing::Values(
        ErrorCase{"known_section_without_paren", "\nlayerRules 5",
                  "tech file parse error at line 2: expected '(' in layerRules, got Integer(5)"},
        ErrorCase{"section_name_at_end", "layerRules",
                  "tech file parse error at line 0: unexpected end of file in layerRules"},
        ErrorCase{"file_ends_in_known_list", "layerDefinitions( techLayers( ( M1 10 )",
                  "tech file parse error at line 0: unexpected end of file in techLayers"},
        ErrorCase{"file_ends_in_known_section", "controls(",
                  "tech file parse error at line 0: unexpected end of file in controls"},
        ErrorCase{"file_ends_in_skipped_section", "foo( ( 1 )",
                  "tech file parse error at line 0: unterminated section (unmatched '(')"},
        ErrorCase{"file_ends_in_skipped_subsection", "layerRules( equivalentLayers( (",
                  "tech file parse error at line 0: unterminated section (unmatched '(')"},
        ErrorCase{"number_expected", "layerDefinitions(\n techLayers(\n  ( M1\n  ( ) ) ) )",
                  "tech file parse error at line 4: expected number in techLayers number, got OpenParen"},
        ErrorCase{"commented_paren_reports_following_line", "controls( techParams( ( x ) ;c\n 5 ) )",
                  "tech file parse error at line 2: expected number in techParams value, got CloseParen { comment: "
                  "Some(\"c\") }"},
        ErrorCase{"subsection_name_must_be_word", "physicalRules( \"x\" ( ) )",
                  "tech file parse error at line 1: expected word/identifier in physicalRules, got Text(\"x\")"},
        ErrorCase{"stream_layer_must_be_quoted", "layerRules( streamLayers( ( ( M1 \"d\" ) 1 0 t ) ) )",
                  "tech file parse error at line 1: expected quoted string in streamLayers layer, got Word(\"M1\")"},
        ErrorCase{"via_layer_name_kind", "layerRules( viaLayers( ( M1 2 M2 ) ) )",
                  "tech file parse error at line 1: expected name (word or quoted string) in viaLayers cut, got "
                  "Integer(2)"},
        ErrorCase{"tuple_not_closed", "layerRules( viaLayers( ( a b c d ) ) )",
                  "tech file parse error at line 1: expected ')' in viaLayers tuple, got Word(\"d\")"},
        ErrorCase{"grid_resolution_without_inner_parens", "physicalRules( mfgGridResolution( 0.005 ) )",
                  "tech file parse error at line 1: expected '(' in mfgGridResolution value, got Number(0.005)"},
        ErrorCase{"grid_resolution_with_two_values", "physicalRules( mfgGridResolution( ( 0.005 ) ( 1 ) ) )",
                  "tech file parse error at line 1: expected ')' in mfgGridResolution, got OpenParen"},
        ErrorCase{"char_rule_layer_must_be_quoted", "electricalRules( characterizationRules( ( sheetRes M1 1 ) ) )",
                  "tech file parse error at line 1: expected quoted string in charRules layer, got Word(\"M1\")"},
        ErrorCase{"rule_layer_must_be_quoted", "physicalRules( spacingRules(\n( minWidth M1 0.1 ) ) )",
                  "tech file parse error at line 2: expected quoted string in DRC rule layer1, got Word(\"M1\")"},
        ErrorCase{"rule_value_missing", "physicalRules( spacingRules( ( minWidth \"M1\" ) ) )",
                  "tech file parse error at line 1: expected number in DRC rule value, got CloseParen { comment: None "
                  "}"},
        ErrorCase{"min_width_with_two_layers", "physicalRules( spacingRules( ( minWidth \"A\" \"B\" 0.1 ) ) )",
                  "tech file parse error at line 0: unknown DRC rule keyword 'minWidth'"},
        ErrorCase{"enclosure_with_one_layer", "physicalRules( spacingRules( ( minEnclosure \"A\" 0.1 ) ) )",
                  "tech file parse error at line 0: unknown DRC rule keyword 'minEnclosure'"},
        ErrorCase{"unknown_rule_keyword_after_whole_tuple", "physicalRules( spacingRules( ( maxWidth \"A\" 0.1 ) ) )",
                  "tech file parse error at line 0: unknown DRC rule keyword 'maxWidth'"},
        ErrorCase{"unknown_keyword_is_checked_only_after_the_tuple",
                  "physicalRules( spacingRules( ( maxWidth \"A\" x ) ) )",
                  "tech file parse error at line 1: expected number in DRC rule value, got Word(\"x\")"},
        ErrorCase{"scanner_error_comes_first", "physicalRules( spacingRules( ( maxWidth \"A\" 0.1 ) ) ) @",
                  "tech file parse error at line 1: unexpected character '@'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TechFileGrammar, cursor_consumes_the_examined_token_even_when_it_refuses_it) {
  auto tokens = tokenize("x ( 5").value();
  Cursor c(std::move(tokens));
  EXPECT_FALSE(c.expect_number("n").ok());  // refuses the word, but consumes it
  EXPECT_TRUE(c.expect_open("o").ok());
  EXPECT_EQ(c.expect_number("n").value(), 5.0);
  auto end = c.expect_close("tail");
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(end.error(), IoError::tech_file_parse("unexpected end of file in tail", 0));
  EXPECT_FALSE(c.advance().has_value());
}

// The opening paren counts as already consumed, so skipping starts at depth one. 'a ( b )' stays
// inside, the second ')' closes the group, and 'c' is left for expect_word.
TEST(TechFileGrammar, skip_balanced_parens_stops_after_the_matching_paren) {
  Cursor c(tokenize("a ( b ) ) c").value());
  ASSERT_TRUE(skip_balanced_parens(c).ok());
  EXPECT_EQ(c.expect_word("w").value(), "c");
}

}  // namespace
}  // namespace vemra::tech_file
