// Diagnostic records, their text rendering, and the stop that carries a
// rendered diagnostic as its message.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/stop.hpp"
#include "util/result.hpp"

namespace vemra {

// The renderer's severities. A diagnostic without one renders as an error.
enum class DiagnosticSeverity { Advice, Warning, Error };

// "advice", "warning", "error"
const char* severity_word(DiagnosticSeverity s);

// A byte range of a source text.
struct SourceSpan {
  size_t offset = 0;
  size_t length = 0;
};

// A span with an optional label drawn under it. Primary labels are marked
// with '^', the others with '-'; when no label of a diagnostic is primary,
// all are drawn as primary.
struct LabeledSpan {
  std::optional<std::string> label;
  SourceSpan span;
  bool primary = false;
};

// A source text and the name shown in its location line ("name:line:col").
struct NamedSource {
  std::string name;
  std::string text;
};

// A diagnostic: what a report shows for one error or finding.
struct Diagnostic {
  std::string message;  // the display text of the error
  std::optional<std::string> code;
  std::optional<DiagnosticSeverity> severity;  // absent: error
  // Absent and empty differ: an empty help still prints its "help:" line.
  std::optional<std::string> help;
  std::optional<NamedSource> source;  // the text the labels point into
  std::vector<LabeledSpan> labels;
  // Rendered after the diagnostic, in order; those without a severity are
  // shown as notes.
  std::vector<Diagnostic> related;
};

// Plain: ASCII only, no escape codes. Colour: the same text with ANSI colours.
// Neither wraps lines: messages and help texts come out byte for byte.
enum class RenderMode { Plain, Colour };

// The report text of a diagnostic, every line ending in "\n":
//   error[code]: message
//    --> source name:line:column
//     |
//   1 | source line
//     | ^^^^ label
//     |
//   help: help text
// Only the lines that labels cover are shown. Spans beyond the source text are
// clamped to its end; labels without a source are listed by their text alone.
std::string render_report(const Diagnostic& d, RenderMode mode = RenderMode::Plain);

// Identity, so that a ready diagnostic can be stopped with as well.
inline Diagnostic to_diagnostic(const Diagnostic& d) {
  return d;
}

// The diagnostic of an error value: its display text, code and help, with
// error severity and no source snippets.
inline Diagnostic error_diagnostic(std::string message, std::string code, std::optional<std::string> help) {
  Diagnostic d;
  d.message = std::move(message);
  d.code = std::move(code);
  d.help = std::move(help);
  return d;
}

// An error type with a code and advice of its own: free functions
// `display_text`, `diagnostic_code` and `help_text` found by
// argument-dependent lookup.
template <class E>
concept CodedError = requires(const E& e) {
  { display_text(e) } -> std::convertible_to<std::string>;
  { diagnostic_code(e) } -> std::convertible_to<std::string>;
  { help_text(e) } -> std::convertible_to<std::string>;
};

// Its diagnostic: code, display text as message, help; no severity, source
// or labels. A type with a `to_diagnostic` of its own keeps that one.
template <CodedError E>
Diagnostic to_diagnostic(const E& e) {
  return error_diagnostic(display_text(e), diagnostic_code(e), help_text(e));
}

// An error type that answers the diagnostic interface: a free function
// `Diagnostic to_diagnostic(const E&)` found by argument-dependent lookup.
template <class E>
concept DiagnosticError = requires(const E& e) {
  { to_diagnostic(e) } -> std::convertible_to<Diagnostic>;
};

// Stops the running operation; the stop's message is the plain rendered
// report of the error and nothing else.
template <DiagnosticError E>
[[noreturn]] void panic_with(const E& error, SourceLocation where = SourceLocation::current()) {
  stop(render_report(to_diagnostic(error), RenderMode::Plain), where);
}

// The value of a success; stops with the rendered error otherwise.
template <class T, DiagnosticError E>
T or_panic(Result<T, E> result, SourceLocation where = SourceLocation::current()) {
  if (!result.ok()) panic_with(result.error(), where);
  return std::move(result).value();
}

}  // namespace vemra
