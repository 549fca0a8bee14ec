/*
 * Checks the exact text that render_report builds from a Diagnostic, and that stopping on an error
 * carries that text. Each report starts with a header of severity, an optional bracketed code and
 * the message. When a source is given, a location line and numbered snippet lines with underlined
 * labels follow. Help comes next, then related diagnostics as notes. Colour mode is checked
 * against plain mode by removing escapes with strip_ansi. The last tests check that panic_with and
 * or_panic throw InternalStop holding the plain report.
 */
#include "errors/diagnostic.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vemra {
namespace {

// Drops every "ESC [ digits/semicolons m" sequence.
std::string strip_ansi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An ESC counts as an escape only when '[' follows it and a run of digits and semicolons ends
    // in 'm'; for example "\x1b[1;31mX" becomes "X". Any other ESC is copied like an ordinary
    // byte, and the scan goes on from the next byte.
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
      if (j < s.size() && s[j] == 'm') {
        // Jump to the 'm'; the loop's ++i then steps past it, so no byte of the sequence is
        // copied.
        i = j;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The label covers bytes 0 to 23, the whole one-line source, so the expected underline below has
// 23 carets.
Diagnostic layout_diagnostic() {
  Diagnostic d;
  d.message = "[error] grid.1 — grid alignment (5 DBU) in cell 'top'";
  d.code = "drc::grid_alignment";
  d.severity = DiagnosticSeverity::Error;
  d.help = "Change shape to lie on a 5 DBU grid";
  d.source = NamedSource{"Layout [cell 'top']", "layer 1 | vertex (3, 0)"};
  d.labels.push_back({"actual: 0 DBU, required: 5 DBU", {0, 23}, false});
  return d;
}

// The gutter is as wide as the largest line number shown. A single digit gives " --> " and "  |",
// and the location 1:1 is 1-based.
TEST(DiagnosticRender, plain_report_shows_code_message_snippet_label_and_help) {
  EXPECT_EQ(render_report(layout_diagnostic()),
            "error[drc::grid_alignment]: [error] grid.1 — grid alignment (5 DBU) in cell 'top'\n"
            " --> Layout [cell 'top']:1:1\n"
            "  |\n"
            "1 | layer 1 | vertex (3, 0)\n"
            "  | ^^^^^^^^^^^^^^^^^^^^^^^ actual: 0 DBU, required: 5 DBU\n"
            "  |\n"
            "help: Change shape to lie on a 5 DBU grid\n");
}

// With no code the header has no brackets, and with no source there is no snippet. Long lines and
// blank lines in the help are neither wrapped nor indented.
TEST(DiagnosticRender, help_with_paragraphs_and_long_lines_is_kept_byte_for_byte) {
  Diagnostic d;
  d.message = std::string(300, 'm') + " ±∞";
  d.help = "First paragraph — with a dash.\n\n" + std::string(260, 'h');
  std::string out = render_report(d);
  EXPECT_EQ(out, "error: " + d.message + "\nhelp: " + *d.help + "\n");
}

// Help is optional. Unset, it adds no line, but an empty string still prints "help:" with no
// trailing space.
TEST(DiagnosticRender, absent_help_differs_from_empty_help) {
  Diagnostic d;
  d.message = "DRC passed: no violations found";
  d.severity = DiagnosticSeverity::Advice;
  d.code = "drc::summary";
  EXPECT_EQ(render_report(d), "advice[drc::summary]: DRC passed: no violations found\n");
  d.help = "";
  EXPECT_EQ(render_report(d), "advice[drc::summary]: DRC passed: no violations found\nhelp:\n");
}

// Each related diagnostic renders as a "note:" with its own snippet, in insertion order. Its
// source name is used as given, so ":1:1" is appended after "run.py:12:5".
TEST(DiagnosticRender, related_diagnostics_follow_in_order_as_notes) {
  Diagnostic d = layout_diagnostic();
  d.severity = DiagnosticSeverity::Warning;
  for (const char* label : {"shape created here", "check invoked here"}) {
    Diagnostic r;
    r.message = label;
    r.source = NamedSource{"run.py:12:5", "cell.add_shape(r)"};
    r.labels.push_back({label, {0, 17}, false});
    d.related.push_back(r);
  }
  std::string out = render_report(d);
  EXPECT_EQ(out.rfind("warning[drc::grid_alignment]: ", 0), 0u) << out;
  size_t created = out.find(
      "\nnote: shape created here\n --> run.py:12:5:1:1\n  |\n1 | cell.add_shape(r)\n"
      "  | ^^^^^^^^^^^^^^^^^ shape created here\n");
  size_t checked = out.find("\nnote: check invoked here\n");
  ASSERT_NE(created, std::string::npos) << out;
  ASSERT_NE(checked, std::string::npos) << out;
  EXPECT_LT(created, checked);
  // The help of the main diagnostic comes before its related diagnostics.
  EXPECT_LT(out.find("help: "), created);
}

TEST(DiagnosticRender, only_labelled_lines_are_shown_with_a_gap_marker) {
  Diagnostic d;
  d.message = "two places";
  d.source = NamedSource{"f", "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa\nlambda"};
  // "beta" (line 2, primary) and "lambda" (line 11, secondary, at column 3).
  d.labels.push_back({"second", {59, 4}, false});
  d.labels.push_back({"first", {6, 4}, true});
  EXPECT_EQ(render_report(d),
            "error: two places\n"
            "  --> f:2:1\n"
            "   |\n"
            " 2 | beta\n"
            "   | ^^^^ first\n"
            "...\n"
            "11 | lambda\n"
            "   |   ---- second\n"
            "   |\n");
}

TEST(DiagnosticRender, spans_past_the_end_are_clamped_and_multiline_spans_mark_each_line) {
  Diagnostic d;
  d.message = "m";
  d.source = NamedSource{"s", "ab\ncd"};
  d.labels.push_back({"whole", {1, 100}, false});
  EXPECT_EQ(render_report(d),
            "error: m\n"
            " --> s:1:2\n"
            "  |\n"
            "1 | ab\n"
            "  |  ^\n"
            "2 | cd\n"
            "  | ^^ whole\n"
            "  |\n");
  d.labels = {{"after", {1000, 5}, false}};
  EXPECT_EQ(render_report(d),
            "error: m\n"
            " --> s:2:3\n"
            "  |\n"
            "2 | cd\n"
            "  |   ^ after\n"
            "  |\n");
}

// "±" takes 2 bytes, "∞" 3 bytes and the space 1, so byte 6 is the fourth code point. That gives
// column 4 and three spaces before the caret.
TEST(DiagnosticRender, columns_count_code_points_not_bytes) {
  Diagnostic d;
  d.message = "m";
  d.source = NamedSource{"s", "±∞ x"};
  d.labels.push_back({"here", {6, 1}, false});  // "x" after two 2- and 3-byte characters
  EXPECT_EQ(render_report(d),
            "error: m\n"
            " --> s:1:4\n"
            "  |\n"
            "1 | ±∞ x\n"
            "  |    ^ here\n"
            "  |\n");
}

// Without a source, label spans are ignored and each label becomes a "  = text" line.
TEST(DiagnosticRender, labels_without_source_are_listed_by_text) {
  Diagnostic d;
  d.message = "m";
  d.labels.push_back({"lonely", {0, 3}, false});
  EXPECT_EQ(render_report(d), "error: m\n  = lonely\n");
}

// Stripping the escapes from colour output must give the plain output exactly, notes included. So
// colour may only insert escapes and never change the text.
TEST(DiagnosticRender, colour_mode_adds_only_escape_codes) {
  Diagnostic d = layout_diagnostic();
  Diagnostic r;
  r.message = "shape created here";
  r.source = NamedSource{"run.py:1:1", "x = 1"};
  r.labels.push_back({"shape created here", {0, 5}, false});
  d.related.push_back(r);
  std::string colour = render_report(d, RenderMode::Colour);
  std::string plain = render_report(d, RenderMode::Plain);
  EXPECT_NE(colour.find("\x1b["), std::string::npos);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(strip_ansi(colour), plain);
}

struct TestError {
  int n;
};
// The conversion used for TestError by panic_with and or_panic in the tests below.
Diagnostic to_diagnostic(const TestError& e) {
  Diagnostic d;
  d.message = "test failure " + std::to_string(e.n);
  d.code = "test::failure";
  d.help = "Para one.\n\nPara two — ±∞.";
  return d;
}

TEST(DiagnosticStop, panic_with_stops_with_exactly_the_plain_report) {
  try {
    panic_with(TestError{7});
    FAIL() << "panic_with returned";
  } catch (const InternalStop& s) {
    // Equality with the Plain render shows the stop message carries no colour escapes and keeps
    // multi-paragraph help as it is.
    EXPECT_EQ(s.message(), render_report(to_diagnostic(TestError{7}), RenderMode::Plain));
    EXPECT_NE(s.message().find("test::failure"), std::string::npos);
    EXPECT_NE(s.message().find("test failure 7"), std::string::npos);
    EXPECT_NE(s.message().find("Para one.\n\nPara two — ±∞."), std::string::npos);
  }
}

TEST(DiagnosticStop, or_panic_returns_a_success_unchanged_and_stops_on_an_error) {
  Result<std::string, TestError> good(std::string("value"));
  // A success comes back as its value; an Err is never returned and throws InternalStop instead.
  EXPECT_EQ(or_panic(std::move(good)), "value");
  Result<std::string, TestError> bad(Err{TestError{3}});
  EXPECT_THROW((void)or_panic(std::move(bad)), InternalStop);
}

}  // namespace
}  // namespace vemra
