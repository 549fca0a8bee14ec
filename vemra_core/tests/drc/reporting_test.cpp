/*
 * Tests how a DRC violation becomes a DrcDiagnostic, a one-line summary and rendered report text.
 * build_diagnostic takes a violation and optional creation and check source places. It describes
 * the geometry as layout text with a span and a label, and attaches the places as related notes.
 * The render functions turn these records into plain text or text with ANSI colour, and a report
 * is the rendered diagnostics followed by a summary. The tests also pin the wording per rule kind,
 * the rounding of coordinates and values, white-space trimming of source lines, and the debug_text
 * dump of each record.
 */
#include "drc/reporting.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "drc_fixtures.hpp"

namespace vemra {
namespace {

using test::drc_rule;

// Vertex (3,0) on grid 5 with actual 0 and deficit 1. The deficit is the number the summary prints
// as 'off-grid by 1 DBU'. Only severity varies between calls.
Violation grid_violation(Severity severity = Severity::Error) {
  return make_violation("top", {1, 0}, std::nullopt,
                        drc_rule("grid.1", RuleKind::grid_alignment(5), RuleScope::intra({1, 0}), severity),
                        ViolationGeometry::vertex({3, 0}), 0.0, 5, 1.0, "Vertex (3,0) is not on grid 5 DBU");
}

// Region violation of a min-width 100 rule with deficit 100 minus actual. The message stays the
// same whatever actual is passed, so tests read the layout text and label instead.
Violation width_violation(std::vector<Vector2> region, double actual, LayerId layer = {1, 0}) {
  return make_violation("top", layer, std::nullopt, drc_rule("mw", RuleKind::min_width(100), RuleScope::intra(layer)),
                        ViolationGeometry::region(PolygonF64::make(std::move(region))), actual, 100, 100.0 - actual,
                        "measured width: 50 DBU");
}

// Counts occurrences of piece, overlapping ones included, because each search resumes one byte
// after the previous match.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(Reporting, grid_violation_diagnostic_and_summary_line) {
  const DrcDiagnostic d = build_diagnostic(grid_violation(), std::nullopt, std::nullopt);
  // The title reads '[severity] rule — kind display in cell name', with the severity in lower
  // case.
  EXPECT_EQ(d.title, "[error] grid.1 — grid alignment (5 DBU) in cell 'top'");
  EXPECT_EQ(d.code, "drc::grid_alignment");
  EXPECT_EQ(d.severity, DiagnosticSeverity::Error);
  EXPECT_EQ(d.layout_source.name, "Layout [cell 'top']");
  EXPECT_EQ(d.layout_source.text, "layer 1 | vertex (3, 0)");
  // The layout span always covers the whole layout text, from offset 0 to its byte length.
  EXPECT_EQ(d.layout_span.offset, 0u);
  EXPECT_EQ(d.layout_span.length, d.layout_source.text.size());
  EXPECT_EQ(d.layout_label, "actual: 0 DBU, required: 5 DBU");
  EXPECT_TRUE(d.related.empty());
  // The leading glyph follows severity: ✕ for an error, ⚠ for a warning. The rest of the line is
  // the same.
  EXPECT_EQ(violation_summary_line(grid_violation()), "✕ grid.1 — off-grid by 1 DBU (grid 5) — layer 1 — at (3,0)");
  EXPECT_EQ(violation_summary_line(grid_violation(Severity::Warning)),
            "⚠ grid.1 — off-grid by 1 DBU (grid 5) — layer 1 — at (3,0)");
}

TEST(Reporting, width_violation_of_a_rectangle) {
  const Violation v = width_violation({{0, 0}, {50, 0}, {50, 200}, {0, 200}}, 50.0);
  const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
  // A region is shown by the corners of its bounding box, here (0,0) and (50,200).
  EXPECT_EQ(d.layout_source.text, "layer 1 | region (0,0) .. (50,200)");
  EXPECT_EQ(d.layout_label, "actual: 50 DBU, required: 100 DBU");
  // Help names the required width, the measured one and the deficit, 100 − 50 = 50.
  EXPECT_EQ(d.help_text, "Widen the shape to at least 100 DBU (currently 50 DBU, deficit 50 DBU)");
  EXPECT_EQ(violation_summary_line(v), "✕ mw — width 50/100 DBU — layer 1 — region (0,0)..(50,200)");
}

TEST(Reporting, region_bounds_round_half_to_even_skip_nan_and_name_only_the_layer_number) {
  // The NaN x is left out of the bounds, but the 12.5 of the same vertex still counts and rounds
  // half to even to 12. 2.7 rounds to 3, so the box is (0,0)..(3,12) and actual also prints as 3.
  // Layer 7/3 is shown by its number alone.
  const Violation v = width_violation({{0, 0}, {2.7, 0}, {2.7, 10}, {NAN, 12.5}, {0, 10}}, 2.7, {7, 3});
  const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
  EXPECT_EQ(d.layout_source.text, "layer 7 | region (0,0) .. (3,12)");
  EXPECT_EQ(d.layout_label, "actual: 3 DBU, required: 100 DBU");
  EXPECT_EQ(violation_summary_line(v), "✕ mw — width 3/100 DBU — layer 7 — region (0,0)..(3,12)");

  // With no vertices the bounds keep their starting values, +inf for the minimum and -inf for the
  // maximum, and print them as they are.
  const Violation empty = width_violation({}, 0.0);
  EXPECT_EQ(build_diagnostic(empty, std::nullopt, std::nullopt).layout_source.text,
            "layer 1 | region (inf,inf) .. (-inf,-inf)");
}

TEST(Reporting, codes_help_texts_and_details_by_rule_kind) {
  struct Case {
    RuleKind kind;
    ViolationGeometry geometry;
    double actual;
    double deficit;
    const char* code;
    const char* help;
    const char* summary;
  };
  // Summary numbers round half to even: spacing 2.5 prints as 2, notch 3.5 as 4 and area 12.5 as
  // 12. The spacing help keeps the fraction of deficit 7.5. The enclosure summary is actual over
  // required, 64/6.
  const Case cases[] = {
      {RuleKind::min_spacing(10), ViolationGeometry::edge({10, 0}, {15, 0}), 5.0, 5.0, "drc::min_spacing",
       "Use place_relative in the future for correct-by-construction spacing, or move shapes to be at least 5 DBU",
       "✕ r — spacing 5/10 DBU — layer 1 — edge (10,0)→(15,0)"},
      {RuleKind::min_spacing(10), ViolationGeometry::edge({0, 0}, {2, 2}), 2.5, 7.5, "drc::min_spacing",
       "Use place_relative in the future for correct-by-construction spacing, or move shapes to be at least 7.5 DBU",
       "✕ r — spacing 2/10 DBU — layer 1 — edge (0,0)→(2,2)"},
      {RuleKind::min_enclosure(6), ViolationGeometry::vertex({0, 0}), 64.0, 6.0, "drc::min_enclosure",
       "Extend enclosure to at least 6 DBU (currently 64 DBU)", "✕ r — enclosure 64/6 DBU — layer 1 — at (0,0)"},
      {RuleKind::angle(45), ViolationGeometry::edge({10, 5}, {0, 0}), 206.57, 18.43, "drc::angle",
       "Adjust edges to be multiples of 45°, or use use the legalisation function to legalize the shape "
       "automatically",
       "✕ r — non-45° multiple angle — layer 1 — edge (10,5)→(0,0)"},
      {RuleKind::min_notch(8), ViolationGeometry::vertex({1, 2}), 3.5, 4.5, "drc::min_notch",
       "Increase notch to at least 8 DBU (currently 4 DBU)", "✕ r — notch 4/8 DBU — layer 1 — at (1,2)"},
      {RuleKind::min_area(5000000000ull), ViolationGeometry::vertex({1, 2}), 12.5, 0.0, "drc::min_area",
       "Increase shape area to at least 5000000000 DBU² (currently 12 DBU²)",
       "✕ r — area 12/7 DBU² — layer 1 — at (1,2)"},
  };
  for (const Case& c : cases) {
    // Required is passed through uint32_t, which cannot hold the 5000000000 area, so MinArea rows
    // pass 7. The summary prints that 7, while the help takes the area from the rule kind.
    const Violation v = make_violation(
        "top", {1, 0}, std::nullopt, drc_rule("r", c.kind, RuleScope::intra({1, 0})), c.geometry, c.actual,
        c.kind.tag() == RuleKind::Tag::MinArea ? 7 : static_cast<uint32_t>(c.kind.value()), c.deficit, "m");
    const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.help_text, c.help);
    EXPECT_EQ(violation_summary_line(v), c.summary) << c.code;
  }
  const DrcDiagnostic grid = build_diagnostic(grid_violation(), std::nullopt, std::nullopt);
  EXPECT_EQ(grid.help_text,
            "Change shape to lie on a 5 DBU grid, or use use the legalisation function to legalize the shape "
            "automatically");
}

TEST(Reporting, edge_layout_text_and_warning_severity) {
  const Violation v =
      make_violation("c", {2, 0}, LayerId{3, 0},
                     drc_rule("s", RuleKind::min_spacing(10), RuleScope::inter({2, 0}, {3, 0}), Severity::Warning),
                     ViolationGeometry::edge({-1, 2}, {3, -4}), 5.0, 10, 5.0, "m");
  const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
  EXPECT_EQ(d.title, "[warning] s — minimum spacing (10 DBU) in cell 'c'");
  EXPECT_EQ(d.severity, DiagnosticSeverity::Warning);
  // The layout text joins edge ends with '->', where the summary uses '→'. Only the first layer
  // number is shown, even for an inter-layer rule.
  EXPECT_EQ(d.layout_source.text, "layer 2 | edge (-1,2) -> (3,-4)");
}

TEST(Reporting, source_context_is_trimmed_of_unicode_white_space) {
  // The name becomes 'file:line:column' and the text becomes the trimmed line. The span covers all
  // of it, 17 bytes for 'cell.add_shape(r)'.
  const ContextDiagnostic c =
      source_context_to_diagnostic({"run.py", 12, 5, "    cell.add_shape(r)  "}, "shape created here");
  EXPECT_EQ(c.label, "shape created here");
  EXPECT_EQ(c.source.name, "run.py:12:5");
  EXPECT_EQ(c.source.text, "cell.add_shape(r)");
  EXPECT_EQ(c.span.offset, 0u);
  EXPECT_EQ(c.span.length, 17u);

  // Ideographic space, no-break space, tab and line break are white space;
  // the inner blank stays.
  const ContextDiagnostic u = source_context_to_diagnostic({"a.py", 1, 1, "\u3000\t x = 1\u00a0\n"}, "l");
  EXPECT_EQ(u.source.text, "x = 1");
  EXPECT_EQ(u.span.length, 5u);
  // A line made only of white space trims to an empty text.
  EXPECT_EQ(source_context_to_diagnostic({"a.py", 1, 1, " \u2003 "}, "l").source.text, "");
}

TEST(Reporting, summary_titles_severity_and_help) {
  // With no violations the summary is an advice and has no help lines.
  const std::string passed = render_summary({}, false);
  EXPECT_NE(passed.find("advice[drc::summary]: DRC passed: no violations found"), std::string::npos) << passed;
  EXPECT_EQ(passed.find("help:"), std::string::npos);

  const std::string one = render_summary({grid_violation()}, false);
  EXPECT_NE(one.find("error[drc::summary]: DRC complete: 1 violation(s) (1 error(s), 0 warning(s))"), std::string::npos)
      << one;
  // Each violation adds one 'help:' line holding its summary line.
  EXPECT_NE(one.find("help: ✕ grid.1 — off-grid by 1 DBU (grid 5) — layer 1 — at (3,0)"), std::string::npos);

  const std::vector<Violation> warnings(3, grid_violation(Severity::Warning));
  const std::string three = render_summary(warnings, false);
  // The summary stays an error even when every violation is a warning. The counts split the total
  // by severity.
  EXPECT_NE(three.find("error[drc::summary]: DRC complete: 3 violation(s) (0 error(s), 3 warning(s))"),
            std::string::npos)
      << three;
  EXPECT_EQ(count(three, "⚠ grid.1"), 3u);
}

TEST(Reporting, plain_rendering_has_no_escape_character_and_colour_has_ansi_codes) {
  const Violation v = grid_violation();
  const std::optional<SourceContext> check = SourceContext{"run.py", 3, 1, "run_drc(c, t)"};
  // Each of the three renderers must emit no escape byte with colour off and at least one ANSI
  // sequence with colour on.
  for (const std::string& plain : {render_violation(v, check, false), render_summary({v}, false),
                                   render_report_with_sources({v}, {}, check, false)}) {
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    EXPECT_NE(plain.find("grid.1"), std::string::npos);
  }
  for (const std::string& colour :
       {render_violation(v, check, true), render_summary({v}, true), render_report_with_sources({v}, {}, check, true)})
    EXPECT_NE(colour.find("\x1b["), std::string::npos) << colour;

  const std::string plain = render_violation(v, check, false);
  // Plain layout: 'error[code]: title', then the layout source name, text and label, then help,
  // then the check place with its line and the 'check invoked here' note.
  for (const char* piece :
       {"error[drc::grid_alignment]: [error] grid.1 — grid alignment (5 DBU) in cell 'top'", "Layout [cell 'top']",
        "layer 1 | vertex (3, 0)", "actual: 0 DBU, required: 5 DBU", "help: Change shape to lie on a 5 DBU grid",
        "run.py:3:1", "run_drc(c, t)", "check invoked here"})
    EXPECT_NE(plain.find(piece), std::string::npos) << piece << "\n" << plain;
}

TEST(Reporting, report_joins_diagnostics_with_their_places_then_the_summary) {
  const Violation a = grid_violation();
  const Violation b = width_violation({{0, 0}, {50, 0}, {50, 200}, {0, 200}}, 50.0);
  const SourceContext made{"run.py", 4, 1, "cell.add_shape(r)"};
  const SourceContext check{"run.py", 9, 1, "run_drc(cell, tech)"};

  // The i-th creation place belongs to the i-th violation. The one-entry list gives b no place, so
  // only a gets 'shape created here', while both violations get the check note.
  const std::string report = render_report_with_sources({a, b}, {made}, check, false);
  EXPECT_EQ(count(report, "note: shape created here"), 1u);
  EXPECT_EQ(count(report, "note: check invoked here"), 2u);
  const std::string first = render_diagnostic(build_diagnostic(a, made, check), false);
  const std::string second = render_diagnostic(build_diagnostic(b, std::nullopt, check), false);
  // The report is each diagnostic rendered on its own, separated by newlines, followed by the
  // summary of all the violations.
  EXPECT_EQ(report, first + "\n" + second + "\n" + render_summary({a, b}, false));
  // The creation place comes before the check place.
  EXPECT_LT(first.find("shape created here"), first.find("check invoked here"));

  // With no violations the report is only the summary, whatever places are passed.
  EXPECT_EQ(render_report_with_sources({}, {made}, check, false), render_summary({}, false));
  // An absent entry counts as no creation place.
  EXPECT_EQ(count(render_report_with_sources({a}, {std::nullopt}, std::nullopt, false), "created"), 0u);
}

TEST(Reporting, debug_texts_name_the_record_and_its_fields) {
  // Debug text quotes strings and escapes inner quotes with backslashes.
  EXPECT_EQ(debug_text(SourceContext{"run.py", 12, 5, "x = \"1\""}),
            "SourceContext { filename: \"run.py\", line: 12, column: 5, source_line: \"x = \\\"1\\\"\" }");
  EXPECT_EQ(debug_text(source_context_to_diagnostic({"f", 1, 2, " a "}, "check invoked here")),
            "ContextDiagnostic { label: \"check invoked here\", source: NamedSource { name: \"f:1:2\", text: \"a\" }, "
            "span: SourceSpan { offset: 0, length: 1 } }");
  const std::string d = debug_text(build_diagnostic(grid_violation(), std::nullopt, std::nullopt));
  // rfind at position 0 checks that the dump begins with this prefix.
  EXPECT_EQ(d.rfind("DrcDiagnostic { title: \"[error] grid.1", 0), 0u) << d;
  EXPECT_NE(d.find("severity: Error, help_text: \"Change shape"), std::string::npos) << d;
  // 23 is the byte length of 'layer 1 | vertex (3, 0)'. An empty related list prints as [].
  EXPECT_NE(d.find("layout_span: SourceSpan { offset: 0, length: 23 }, layout_label: \"actual: 0 DBU, required: 5 "
                   "DBU\", related: [] }"),
            std::string::npos)
      << d;
  EXPECT_EQ(
      debug_text(SummaryDiagnostic{"DRC passed: no violations found", "drc::summary", DiagnosticSeverity::Advice, ""}),
      "SummaryDiagnostic { title: \"DRC passed: no violations found\", code: \"drc::summary\", severity: "
      "Advice, help_text: \"\" }");
}

}  // namespace
}  // namespace vemra
