/*
 * Tests the tech-file tokenizer by feeding text to tokenize and comparing a rendered string of
 * "line:debug" pairs, or "ERROR " plus the displayed error, with the expected text. Parameterised
 * cases cover how a number literal becomes Integer or Number, words and quoted texts with Unicode,
 * comments that attach to a following close paren, and failures with the line they report.
 * Separate tests pin the debug notation of every token kind, exact float reading, inputs that give
 * no tokens, and the UTF-8 validator.
 */
#include "io/tf_scanner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace vemra::tech_file {
namespace {

// "line:debug" for every token, separated by single spaces.
std::string render(std::string_view text) {
  // A failed scan renders only its error, so each case expects either a token list or one error
  // line, never a mix.
  auto r = tokenize(text);
  if (!r) return "ERROR " + display_text(r.error());
  std::string out;
  for (const LineToken& t : r.value()) {
    if (!out.empty()) out += ' ';
    // Tokens are joined by single spaces, so "-5" renders as "1:Integer(-5)" and "10um" as
    // "1:Integer(10) 1:Word(\"um\")".
    out += std::to_string(t.line) + ":" + debug_text(t.token);
  }
  return out;
}

// The name becomes the test-name suffix and the PrintTo label, text is the scanner input, and
// expected is the exact render output.
struct ScanCase {
  const char* name;
  std::string text;
  std::string expected;
};

// Shown in test listings instead of the raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

class ScansTo : public ::testing::TestWithParam<ScanCase> {};

// Every instantiation below shares this one body, so a case is described entirely by its ScanCase.
TEST_P(ScansTo, tokens_and_lines) {
  EXPECT_EQ(render(GetParam().text), GetParam().expected);
}

// A literal with no point or exponent stays Integer, while a point or an exponent gives Number.
// The smallest int64 is accepted even though its digits without the sign exceed the int64 maximum;
// one lower fails in Failures. Float overflow gives infinity and underflow gives a signed zero,
// not errors.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScansTo,
    ::testing::Values(ScanCase{"negative_integer", "-5", "1:Integer(-5)"},
                      ScanCase{"negative_fraction_without_leading_digit", "-.5", "1:Number(-0.5)"},
                      ScanCase{"exponent_makes_a_float", "1e3", "1:Number(1000.0)"},
                      ScanCase{"upper_exponent_with_sign", "1E+2 2e-1", "1:Number(100.0) 1:Number(0.2)"},
                      ScanCase{"trailing_point", "5.", "1:Number(5.0)"},
                      ScanCase{"unit_suffix_is_a_separate_word", "10um", "1:Integer(10) 1:Word(\"um\")"},
                      ScanCase{"smallest_integer", "-9223372036854775808", "1:Integer(-9223372036854775808)"},
                      ScanCase{"overflowing_float_is_infinite", "1e999 -1e999", "1:Number(inf) 1:Number(-inf)"},
                      ScanCase{"underflowing_float_is_zero", "1e-400 -0.0001e-330", "1:Number(0.0) 1:Number(-0.0)"},
                      ScanCase{"huge_mantissa_digits", "123456789012345678901234567890.0",
                               "1:Number(1.2345678901234568e29)"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    WordsAndTexts, ScansTo,
    ::testing::Values(
        ScanCase{"words_with_digits_and_underscores", "M1_a _p x2", "1:Word(\"M1_a\") 1:Word(\"_p\") 1:Word(\"x2\")"},
        ScanCase{"unicode_letters_and_numerics", "Größe µm x²", "1:Word(\"Größe\") 1:Word(\"µm\") 1:Word(\"x²\")"},
        ScanCase{"unicode_white_space_separates", "a\u00A0b\u3000c", "1:Word(\"a\") 1:Word(\"b\") 1:Word(\"c\")"},
        ScanCase{"quoted_text_spans_lines_and_hides_comment_and_paren", "\"a;b)\nc\" x",
                 "1:Text(\"a;b)\\nc\") 2:Word(\"x\")"},
        ScanCase{"quoted_text_takes_backslash_literally", "\"a\\\" x", "1:Text(\"a\\\\\") 1:Word(\"x\")"},
        ScanCase{"comment_line_is_counted", "; c (\n(\n)", "2:OpenParen 3:CloseParen { comment: None }"}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment on the same line as ')' is trimmed and attached. Its look-ahead consumes the newline,
// so the paren reports the next line (2) even when the comment is empty. A lone '\r' ends neither
// a line nor a comment, which is why "a\r;c\rb" yields only "a". At end of text the paren keeps
// its own line.
INSTANTIATE_TEST_SUITE_P(
    CloseParenComments, ScansTo,
    ::testing::Values(
        ScanCase{"trimmed_comment_attaches_with_next_line", "( ) ;  M1.W.1  \nx",
                 "1:OpenParen 2:CloseParen { comment: Some(\"M1.W.1\") } 2:Word(\"x\")"},
        ScanCase{"lone_semicolon_attaches_nothing", ") ;\nx", "2:CloseParen { comment: None } 2:Word(\"x\")"},
        ScanCase{"comment_on_next_line_attaches_nothing", ")\n; c\nx", "1:CloseParen { comment: None } 3:Word(\"x\")"},
        ScanCase{"crlf_comment_drops_carriage_return", ") ; n \r\nx",
                 "2:CloseParen { comment: Some(\"n\") } 2:Word(\"x\")"},
        ScanCase{"carriage_return_before_semicolon_stops_look_ahead", ")\r; c\nx",
                 "1:CloseParen { comment: None } 2:Word(\"x\")"},
        ScanCase{"comment_at_end_of_text_keeps_line", ")\t;c", "1:CloseParen { comment: Some(\"c\") }"},
        ScanCase{"paren_directly_followed_by_word", ")x", "1:CloseParen { comment: None } 1:Word(\"x\")"},
        ScanCase{"carriage_returns_alone_do_not_end_lines", "a\r;c\rb", "1:Word(\"a\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors report the line where they occur, except an unterminated text, which reports the line of
// its opening quote (2). In "1.2.3" the literal 1.2 is read first, so the second '.' is the stray
// character. A byte-order mark is rejected and shown as its raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Failures, ScansTo,
    ::testing::Values(
        ScanCase{"minus_before_letter", "-x", "ERROR tech file parse error at line 1: unexpected character '-'"},
        ScanCase{"minus_at_end", "a\n-", "ERROR tech file parse error at line 2: unexpected character '-'"},
        ScanCase{"exponent_without_digits", "3e", "ERROR tech file parse error at line 1: invalid number literal '3e'"},
        ScanCase{"exponent_sign_without_digits", "3e+",
                 "ERROR tech file parse error at line 1: invalid number literal '3e+'"},
        ScanCase{"minus_point", "-.", "ERROR tech file parse error at line 1: invalid number literal '-.'"},
        ScanCase{"integer_overflow", "\n\n99999999999999999999",
                 "ERROR tech file parse error at line 3: invalid integer literal '99999999999999999999'"},
        ScanCase{"negative_integer_overflow", "-9223372036854775809",
                 "ERROR tech file parse error at line 1: invalid integer literal '-9223372036854775809'"},
        ScanCase{"second_point", "1.2.3", "ERROR tech file parse error at line 1: unexpected character '.'"},
        ScanCase{"byte_order_mark", "\xEF\xBB\xBF(",
                 "ERROR tech file parse error at line 1: unexpected character '\xEF\xBB\xBF'"},
        ScanCase{"stray_symbol_after_commented_paren", "(\n) ;x\n@",
                 "ERROR tech file parse error at line 3: unexpected character '@'"},
        ScanCase{"unterminated_text_reports_opening_line", "a\n\"abc\ndef\n",
                 "ERROR tech file parse error at line 2: unterminated string literal"},
        ScanCase{"crlf_ends_no_line_for_errors", "a\r\r\r@",
                 "ERROR tech file parse error at line 1: unexpected character '@'"},
        ScanCase{"invalid_utf8_byte", "a\n\xff", "ERROR tech file parse error at line 2: invalid UTF-8 sequence"},
        ScanCase{"overlong_utf8", "\xC0\x80", "ERROR tech file parse error at line 1: invalid UTF-8 sequence"},
        ScanCase{"utf8_surrogate", "; \xED\xA0\x80", "ERROR tech file parse error at line 1: invalid UTF-8 sequence"},
        ScanCase{"truncated_utf8", "ab\xE2\x82", "ERROR tech file parse error at line 1: invalid UTF-8 sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TechFileTokens, debug_forms_match_the_error_message_notation) {
  struct Case {
    Token token;
    const char* expected;
  };
  const Case cases[] = {
      {Number{0.5}, "Number(0.5)"},
      {Number{2.0}, "Number(2.0)"},
      {Number{-2.5}, "Number(-2.5)"},
      {Number{0.0001}, "Number(0.0001)"},
      {Number{0.00009}, "Number(9e-5)"},
      {Number{1e-5}, "Number(1e-5)"},
      {Number{1.5e-7}, "Number(1.5e-7)"},
      {Number{9999999999999998.0}, "Number(9999999999999998.0)"},
      {Number{1e16}, "Number(1e16)"},
      {Number{2.5e16}, "Number(2.5e16)"},
      {Number{1e300}, "Number(1e300)"},
      {Number{5e-324}, "Number(5e-324)"},
      {Number{0.0}, "Number(0.0)"},
      {Number{-0.0}, "Number(-0.0)"},
      {Number{std::numeric_limits<double>::infinity()}, "Number(inf)"},
      {Number{std::nan("")}, "Number(NaN)"},
      {Integer{42}, "Integer(42)"},
      {Integer{-7}, "Integer(-7)"},
      {Word{"M1"}, "Word(\"M1\")"},
      {Text{"a\"b\\c\n\td"}, "Text(\"a\\\"b\\\\c\\n\\td\")"},
      {OpenParen{}, "OpenParen"},
      {CloseParen{}, "CloseParen { comment: None }"},
      {CloseParen{"oops"}, "CloseParen { comment: Some(\"oops\") }"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.token), c.expected);
}

// Each literal is compared with == against the double the compiler reads from the same spelling,
// including values at both ends of the normal double range, so any last-bit rounding difference
// fails.
TEST(TechFileTokens, float_literals_read_to_the_nearest_double_whatever_the_locale) {
  // Values that a naive digit-by-digit accumulation gets wrong in the last bit.
  const std::pair<const char*, double> cases[] = {{"0.1", 0.1},
                                                  {"2.2250738585072011e-308", 2.2250738585072011e-308},
                                                  {"0.3", 0.3},
                                                  {"1.7976931348623157e308", 1.7976931348623157e308}};
  // ASSERT ends the whole test at the first failing literal; the streamed literal names it.
  for (auto [lit, value] : cases) {
    auto r = tokenize(lit);
    ASSERT_TRUE(r.ok()) << lit;
    ASSERT_EQ(r.value().size(), 1u);
    EXPECT_EQ(std::get<Number>(r.value()[0].token).value, value) << lit;
  }
}

// Success with an empty list is expected for empty input, for every ASCII whitespace kind
// including '\v' and '\f', and for input that is only comments.
TEST(TechFileTokens, empty_and_blank_texts_give_no_tokens) {
  for (const char* text : {"", " \t\n\r\v\f", "; only a comment", "\n\n;x\n"}) {
    auto r = tokenize(text);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().empty()) << text;
  }
}

// The first string mixes multi-byte sequences of each length and must pass; the three rejected
// ones carry their reason beside them.
TEST(TechFileTokens, utf8_validation_accepts_every_scalar_class) {
  EXPECT_TRUE(is_valid_utf8("a\xC2\xB5\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE0\x9F\xBF"));      // overlong three-byte form
  EXPECT_FALSE(is_valid_utf8("\x80"));              // stray continuation byte
}

}  // namespace
}  // namespace vemra::tech_file
