// Readable reports of rule findings: one diagnostic per violation (title,
// code, help with the numbers, a short layout text naming the layer and the
// geometry, and optionally the script lines that made the shape and asked
// for the check), one-line summaries, and a closing summary diagnostic.
// Rendered plain (ASCII, no escape codes) or with ANSI colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drc/violation.hpp"
#include "errors/diagnostic.hpp"

namespace vemra {

// A place in the user's script, as the caller gives it.
struct SourceContext {
  std::string filename;
  uint64_t line = 0;
  uint64_t column = 0;
  std::string source_line;

  friend bool operator==(const SourceContext&, const SourceContext&) = default;
};

// A related diagnostic pointing into the script: the trimmed source line
// under the name "file:line:column", one label over all of it.
struct ContextDiagnostic {
  std::string label;  // "shape created here" or "check invoked here"
  NamedSource source;
  SourceSpan span;
};

// The diagnostic of one violation.
struct DrcDiagnostic {
  std::string title;
  std::string code;  // "drc::min_width", ... by rule kind
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string help_text;  // always shown, even when empty
  // Named "Layout [cell '{}']"; the text "layer N | vertex (x, y)" etc.
  NamedSource layout_source;
  SourceSpan layout_span;  // the whole layout text
  std::string layout_label;
  std::vector<ContextDiagnostic> related;  // creation place, then check place
};

// The closing diagnostic of a report.
struct SummaryDiagnostic {
  std::string title;
  std::string code;  // "drc::summary"
  DiagnosticSeverity severity = DiagnosticSeverity::Advice;
  std::string help_text;  // one line per violation; empty (and not shown) for none
};

// Title "[error] rule — kind in cell 'c'", the layout text by geometry, the
// label "actual: {:.0} DBU, required: {} DBU", code and help by rule kind,
// and the given places as related diagnostics. Never fails.
DrcDiagnostic build_diagnostic(const Violation& violation, const std::optional<SourceContext>& creation,
                               const std::optional<SourceContext>& check);
// The context's source line with Unicode white space trimmed at both ends.
ContextDiagnostic source_context_to_diagnostic(const SourceContext& context, std::string label);

// The renderer's interface of each record.
Diagnostic to_diagnostic(const DrcDiagnostic& d);
Diagnostic to_diagnostic(const ContextDiagnostic& d);
Diagnostic to_diagnostic(const SummaryDiagnostic& d);

// Plain: ASCII only, no escape characters, equal inputs give equal text.
// Colour: the same report with ANSI colour codes.
std::string render_diagnostic(const DrcDiagnostic& d, bool colour);
std::string render_diagnostic(const SummaryDiagnostic& d, bool colour);

// render_diagnostic(build_diagnostic(violation, none, check), colour).
std::string render_violation(const Violation& violation, const std::optional<SourceContext>& check, bool colour);
// "✕ name — detail — layer N — location" on one line ("⚠" for a warning rule).
std::string violation_summary_line(const Violation& violation);
// "DRC passed: no violations found" (advice, no help) or "DRC complete: {}
// violation(s) ({} error(s), {} warning(s))" (error) with one summary line
// per violation as help.
std::string render_summary(const std::vector<Violation>& violations, bool colour);
// Each violation's diagnostic (with creation place i when the list has a
// present entry i, and the check place), joined by "\n", then "\n" and the
// summary; only the summary when there are no violations.
std::string render_report_with_sources(const std::vector<Violation>& violations,
                                       const std::vector<std::optional<SourceContext>>& creations,
                                       const std::optional<SourceContext>& check, bool colour);

// Record name and fields in braces, texts quoted:
// SourceContext { filename: "run.py", line: 12, column: 5, source_line: "x" }
std::string debug_text(const SourceContext& c);
std::string debug_text(const ContextDiagnostic& d);
std::string debug_text(const DrcDiagnostic& d);
std::string debug_text(const SummaryDiagnostic& d);

}  // namespace vemra
