/*
 * Turns violations into report records and renders them. build_diagnostic fills a DrcDiagnostic:
 * title, a code and help chosen by rule kind, a short layout text chosen by geometry kind, and
 * optional script places as ContextDiagnostics. The to_diagnostic overloads map each record onto
 * the renderer's Diagnostic, and render_report draws that Diagnostic plain or in colour.
 * render_summary and render_report_with_sources compose these pieces into a whole report. The
 * debug_text overloads dump the records field by field.
 */
#include "drc/reporting.hpp"

#include <fmt/format.h>

#include <cmath>

#include "util/text.hpp"

namespace vemra {

namespace {

// Floating values such as actual sizes and region bounds are printed with zero decimals. Vertex
// coordinates are printed as they are.
std::string rounded(double v) {
  return format_fixed(v, 0);
}

// The geometry variant always holds one of three alternatives. Having ruled out a vertex and an
// edge, the region pointer is therefore the one present. A region is shown by its bounding box
// from float_bounds, not by its outline.
std::string layout_text(const Violation& v) {
  const uint16_t layer = v.location().layer.layer;
  const ViolationGeometry& g = v.location().geometry;
  if (const Vertex* p = g.as_vertex()) return fmt::format("layer {} | vertex ({}, {})", layer, p->x, p->y);
  if (const ViolationGeometry::Edge* e = g.as_edge())
    return fmt::format("layer {} | edge ({},{}) -> ({},{})", layer, e->start.x, e->start.y, e->end.x, e->end.y);
  const BoundsF64 b = float_bounds(*g.as_region());
  return fmt::format("layer {} | region ({},{}) .. ({},{})", layer, rounded(b.x0), rounded(b.y0), rounded(b.x1),
                     rounded(b.y1));
}

// Uses the same order of cases as layout_text, in a shorter form without the layer, for one-line
// summaries.
std::string summary_location(const ViolationGeometry& g) {
  if (const Vertex* p = g.as_vertex()) return fmt::format("at ({},{})", p->x, p->y);
  if (const ViolationGeometry::Edge* e = g.as_edge())
    return fmt::format("edge ({},{})→({},{})", e->start.x, e->start.y, e->end.x, e->end.y);
  const BoundsF64 b = float_bounds(*g.as_region());
  return fmt::format("region ({},{})..({},{})", rounded(b.x0), rounded(b.y0), rounded(b.x1), rounded(b.y1));
}

// The trailing return covers tag values outside the listed enumerators.
const char* code_of(RuleKind::Tag tag) {
  switch (tag) {
    case RuleKind::Tag::MinWidth:
      return "drc::min_width";
    case RuleKind::Tag::MinSpacing:
      return "drc::min_spacing";
    case RuleKind::Tag::MinEnclosure:
      return "drc::min_enclosure";
    case RuleKind::Tag::GridAlignment:
      return "drc::grid_alignment";
    case RuleKind::Tag::Angle:
      return "drc::angle";
    case RuleKind::Tag::MinNotch:
      return "drc::min_notch";
    case RuleKind::Tag::MinArea:
      return "drc::min_area";
  }
  return "drc::unknown";
}

// The threshold is the rule kind's value. MinSpacing instead quotes the finding's deficit at full
// precision. A tag outside the switch gives empty help, which is still set on the diagnostic.
std::string help_of(const Violation& v) {
  const RuleKind& kind = v.rule().kind;
  const uint64_t threshold = kind.value();
  switch (kind.tag()) {
    case RuleKind::Tag::MinWidth:
      return fmt::format("Widen the shape to at least {} DBU (currently {} DBU, deficit {} DBU)", threshold,
                         rounded(v.actual_dbu()), rounded(v.deficit_dbu()));
    case RuleKind::Tag::MinSpacing:
      return fmt::format(
          "Use place_relative in the future for correct-by-construction spacing, or move shapes to be at least {} DBU",
          format_float(v.deficit_dbu()));
    case RuleKind::Tag::MinEnclosure:
      return fmt::format("Extend enclosure to at least {} DBU (currently {} DBU)", threshold, rounded(v.actual_dbu()));
    case RuleKind::Tag::GridAlignment:
      return fmt::format(
          "Change shape to lie on a {} DBU grid, or use use the legalisation function to legalize the shape "
          "automatically",
          threshold);
    case RuleKind::Tag::Angle:
      return fmt::format(
          "Adjust edges to be multiples of {}°, or use use the legalisation function to legalize the shape "
          "automatically",
          threshold);
    case RuleKind::Tag::MinNotch:
      return fmt::format("Increase notch to at least {} DBU (currently {} DBU)", threshold, rounded(v.actual_dbu()));
    case RuleKind::Tag::MinArea:
      return fmt::format("Increase shape area to at least {} DBU² (currently {} DBU²)", threshold,
                         rounded(v.actual_dbu()));
  }
  return {};
}

// Most kinds read "actual/required". Grid alignment shows the deficit and the grid value instead,
// and angle shows only the rule's angle value.
std::string detail_of(const Violation& v) {
  const RuleKind& kind = v.rule().kind;
  const std::string actual = rounded(v.actual_dbu());
  const uint32_t required = v.required_dbu();
  switch (kind.tag()) {
    case RuleKind::Tag::MinWidth:
      return fmt::format("width {}/{} DBU", actual, required);
    case RuleKind::Tag::MinSpacing:
      return fmt::format("spacing {}/{} DBU", actual, required);
    case RuleKind::Tag::MinEnclosure:
      return fmt::format("enclosure {}/{} DBU", actual, required);
    case RuleKind::Tag::GridAlignment:
      return fmt::format("off-grid by {} DBU (grid {})", rounded(v.deficit_dbu()), kind.value());
    case RuleKind::Tag::Angle:
      return fmt::format("non-{}° multiple angle", kind.value());
    case RuleKind::Tag::MinNotch:
      return fmt::format("notch {}/{} DBU", actual, required);
    case RuleKind::Tag::MinArea:
      return fmt::format("area {}/{} DBU²", actual, required);
  }
  return {};
}

// Values outside the enumerators print as "Error".
const char* severity_debug(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Advice:
      return "Advice";
    case DiagnosticSeverity::Warning:
      return "Warning";
    case DiagnosticSeverity::Error:
      return "Error";
  }
  return "Error";
}

std::string debug_text(const NamedSource& s) {
  // Doubled braces are fmt's escape for literal braces.
  return fmt::format("NamedSource {{ name: {}, text: {} }}", quoted(s.name), quoted(s.text));
}

std::string debug_text(const SourceSpan& s) {
  return fmt::format("SourceSpan {{ offset: {}, length: {} }}", s.offset, s.length);
}

RenderMode mode_of(bool colour) {
  return colour ? RenderMode::Colour : RenderMode::Plain;
}

}  // namespace

DrcDiagnostic build_diagnostic(const Violation& violation, const std::optional<SourceContext>& creation,
                               const std::optional<SourceContext>& check) {
  const DRCRule& r = violation.rule();
  DrcDiagnostic d;
  d.title = fmt::format("[{}] {} — {} in cell '{}'", display_text(r.severity), r.name, display_text(r.kind),
                        violation.cell_name());
  d.code = code_of(r.kind.tag());
  // Only a Warning rule gives a Warning diagnostic. Every other severity maps to Error, and a
  // violation diagnostic is never Advice.
  d.severity = r.severity == Severity::Warning ? DiagnosticSeverity::Warning : DiagnosticSeverity::Error;
  d.help_text = help_of(violation);
  d.layout_source = NamedSource{fmt::format("Layout [cell '{}']", violation.cell_name()), layout_text(violation)};
  // The span starts at offset 0 and spans the text's size in bytes, so the label underlines the
  // whole layout line.
  d.layout_span = SourceSpan{0, d.layout_source.text.size()};
  d.layout_label =
      fmt::format("actual: {} DBU, required: {} DBU", rounded(violation.actual_dbu()), violation.required_dbu());
  // Related entries keep this order: creation place first, then check place.
  if (creation) d.related.push_back(source_context_to_diagnostic(*creation, "shape created here"));
  if (check) d.related.push_back(source_context_to_diagnostic(*check, "check invoked here"));
  return d;
}

ContextDiagnostic source_context_to_diagnostic(const SourceContext& context, std::string label) {
  std::string text(trim_white_space(context.source_line));
  // The length is taken before `text` is moved into the NamedSource, so the span never measures a
  // moved-from string.
  const size_t length = text.size();
  return ContextDiagnostic{
      std::move(label),
      NamedSource{fmt::format("{}:{}:{}", context.filename, context.line, context.column), std::move(text)},
      SourceSpan{0, length}};
}

Diagnostic to_diagnostic(const ContextDiagnostic& d) {
  Diagnostic out;
  out.message = d.label;
  out.source = d.source;
  out.labels.push_back(LabeledSpan{d.label, d.span, false});
  return out;
}

Diagnostic to_diagnostic(const DrcDiagnostic& d) {
  Diagnostic out;
  out.message = d.title;
  out.code = d.code;
  out.severity = d.severity;
  out.help = d.help_text;
  out.source = d.layout_source;
  out.labels.push_back(LabeledSpan{d.layout_label, d.layout_span, false});
  // Each related context is converted in turn, so the order from build_diagnostic is kept.
  for (const ContextDiagnostic& c : d.related) out.related.push_back(to_diagnostic(c));
  return out;
}

Diagnostic to_diagnostic(const SummaryDiagnostic& d) {
  Diagnostic out;
  out.message = d.title;
  out.code = d.code;
  out.severity = d.severity;
  // Empty help is left out of the summary, whereas a violation diagnostic always carries its help.
  if (!d.help_text.empty()) out.help = d.help_text;
  return out;
}

std::string render_diagnostic(const DrcDiagnostic& d, bool colour) {
  return render_report(to_diagnostic(d), mode_of(colour));
}

std::string render_diagnostic(const SummaryDiagnostic& d, bool colour) {
  return render_report(to_diagnostic(d), mode_of(colour));
}

std::string render_violation(const Violation& violation, const std::optional<SourceContext>& check, bool colour) {
  // A single rendered violation never carries a creation place.
  return render_diagnostic(build_diagnostic(violation, std::nullopt, check), colour);
}

std::string violation_summary_line(const Violation& v) {
  // Error severity gets "✕"; any other severity gets "⚠".
  return fmt::format("{} {} — {} — layer {} — {}", v.severity() == Severity::Error ? "✕" : "⚠", v.rule().name,
                     detail_of(v), v.location().layer.layer, summary_location(v.location().geometry));
}

std::string render_summary(const std::vector<Violation>& violations, bool colour) {
  SummaryDiagnostic s;
  s.code = "drc::summary";
  if (violations.empty()) {
    s.title = "DRC passed: no violations found";
    s.severity = DiagnosticSeverity::Advice;
  } else {
    size_t errors = 0;
    // Each comparison adds 0 or 1. Warnings are the remainder: 5 violations with 2 errors read "5
    // violation(s) (2 error(s), 3 warning(s))".
    for (const Violation& v : violations) errors += v.severity() == Severity::Error;
    s.title = fmt::format("DRC complete: {} violation(s) ({} error(s), {} warning(s))", violations.size(), errors,
                          violations.size() - errors);
    // Any violation makes the summary an Error, even when all of them are warnings.
    s.severity = DiagnosticSeverity::Error;
    for (size_t i = 0; i < violations.size(); ++i) {
      // Lines are separated by '\n', with none after the last line.
      if (i > 0) s.help_text += '\n';
      s.help_text += violation_summary_line(violations[i]);
    }
  }
  return render_diagnostic(s, colour);
}

std::string render_report_with_sources(const std::vector<Violation>& violations,
                                       const std::vector<std::optional<SourceContext>>& creations,
                                       const std::optional<SourceContext>& check, bool colour) {
  // With no violations the output has no leading separator, only the passed summary.
  if (violations.empty()) return render_summary(violations, colour);
  std::string out;
  for (size_t i = 0; i < violations.size(); ++i) {
    if (i > 0) out += '\n';
    const std::optional<SourceContext> none;
    // `creations` may be shorter than `violations`. Missing entries bind to the empty `none`,
    // which lives through the loop body where the reference is used.
    const std::optional<SourceContext>& creation = i < creations.size() ? creations[i] : none;
    out += render_diagnostic(build_diagnostic(violations[i], creation, check), colour);
  }
  // One '\n' separates the last violation diagnostic from the summary.
  out += '\n';
  out += render_summary(violations, colour);
  return out;
}

std::string debug_text(const SourceContext& c) {
  return fmt::format("SourceContext {{ filename: {}, line: {}, column: {}, source_line: {} }}", quoted(c.filename),
                     c.line, c.column, quoted(c.source_line));
}

std::string debug_text(const ContextDiagnostic& d) {
  return fmt::format("ContextDiagnostic {{ label: {}, source: {}, span: {} }}", quoted(d.label), debug_text(d.source),
                     debug_text(d.span));
}

std::string debug_text(const DrcDiagnostic& d) {
  std::string related;
  // Related contexts are joined with ", " and placed inside the brackets, so an empty list prints
  // "[]".
  for (const ContextDiagnostic& c : d.related) {
    if (!related.empty()) related += ", ";
    related += debug_text(c);
  }
  return fmt::format(
      "DrcDiagnostic {{ title: {}, code: {}, severity: {}, help_text: {}, layout_source: {}, layout_span: {}, "
      "layout_label: {}, related: [{}] }}",
      quoted(d.title), quoted(d.code), severity_debug(d.severity), quoted(d.help_text), debug_text(d.layout_source),
      debug_text(d.layout_span), quoted(d.layout_label), related);
}

std::string debug_text(const SummaryDiagnostic& d) {
  return fmt::format("SummaryDiagnostic {{ title: {}, code: {}, severity: {}, help_text: {} }}", quoted(d.title),
                     quoted(d.code), severity_debug(d.severity), quoted(d.help_text));
}

}  // namespace vemra
