/*
 * Renders a Diagnostic as report text. render_report builds a Painter for the mode and hands it to
 * render_into, which writes the header line, then a source snippet or a plain label list, then the
 * help line, then each related diagnostic in turn. render_snippet indexes the source with Lines
 * and clamps each label's span into the text. It prints only the lines that labels cover, with an
 * aligned line-number gutter and one underline row per label on every line it spans. All styling
 * goes through Painter, and columns and underline lengths count UTF-8 code points rather than
 * bytes.
 */
#include "errors/diagnostic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace vemra {

// The return after the switch covers values outside the three enumerators, which a cast can
// produce.
const char* severity_word(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Advice:
      return "advice";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Error:
      return "error";
  }
  return "error";
}

namespace {

enum class Style { SevError, SevWarning, SevAdvice, SevNote, Bold, Gutter, Secondary, Help };

// Adds escape codes in colour mode only, so that stripping them from a colour
// report gives exactly the plain report.
class Painter {
 public:
  explicit Painter(RenderMode mode) : colour_(mode == RenderMode::Colour) {}

  std::string paint(std::string_view text, Style style) const {
    // Empty text gets no escape pair, so a colour report never wraps codes around nothing.
    if (!colour_ || text.empty()) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", code(style), text);
  }

 private:
  static const char* code(Style s) {
    switch (s) {
      case Style::SevError:
        return "1;31";
      case Style::SevWarning:
        return "1;33";
      case Style::SevAdvice:
        return "1;36";
      case Style::SevNote:
        return "1;32";
      case Style::Bold:
        return "1";
      case Style::Gutter:
        return "1;34";
      case Style::Secondary:
        return "34";
      case Style::Help:
        return "1;36";
    }
    return "0";
  }

  bool colour_;
};

// Bytes of the form 10xxxxxx continue a UTF-8 sequence; counting the other bytes counts code
// points, so the two bytes of "é" count as 1.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t code_points(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !is_continuation_byte(c); }));
}

// Blank space as wide as `prefix` on screen: tabs stay tabs so that the marks
// line up under tab-indented source.
std::string blank_like(std::string_view prefix) {
  std::string out;
  for (char c : prefix) {
    // Skipping continuation bytes gives a multi-byte character a single column.
    if (is_continuation_byte(c)) continue;
    out.push_back(c == '\t' ? '\t' : ' ');
  }
  return out;
}

// Line index of a source text: start offset of every line.
class Lines {
 public:
  // starts_ always holds 0 first, so even empty text has one line. A text ending in "\n" gets an
  // empty last line, e.g. "a\n" gives starts {0, 2}.
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }

  size_t count() const { return starts_.size(); }
  size_t start(size_t line) const { return starts_[line]; }
  // End of the line's content, before its "\n".
  size_t end(size_t line) const { return line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size(); }
  size_t line_of(size_t offset) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<size_t>(it - starts_.begin()) - 1;
  }
  std::string_view content(size_t line) const {
    std::string_view s = text_.substr(start(line), end(line) - start(line));
    // Drops the "\r" of a CRLF line ending so it is not printed.
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

struct ResolvedLabel {
  const LabeledSpan* label;
  size_t begin;  // clamped byte offsets
  size_t end;
  size_t first_line;
  size_t last_line;
  bool primary;
};

// Without a severity, a top-level diagnostic reads as an error and a related one as a note.
Style severity_style(std::optional<DiagnosticSeverity> s, bool related) {
  if (!s) return related ? Style::SevNote : Style::SevError;
  switch (*s) {
    case DiagnosticSeverity::Advice:
      return Style::SevAdvice;
    case DiagnosticSeverity::Warning:
      return Style::SevWarning;
    case DiagnosticSeverity::Error:
      return Style::SevError;
  }
  return Style::SevError;
}

// Called only with a source and at least one label, so the anchor search and shown.rbegin() below
// always find something.
void render_snippet(const Diagnostic& d, const Painter& p, Style primary_style, std::string& out) {
  const std::string& text = d.source->text;
  Lines lines(text);
  bool any_primary = std::any_of(d.labels.begin(), d.labels.end(), [](const LabeledSpan& l) { return l.primary; });

  std::vector<ResolvedLabel> labels;
  std::set<size_t> shown;
  for (const LabeledSpan& l : d.labels) {
    // Clamping keeps both ends inside the text: with 10 bytes of text, offset 8 and length 5 give
    // [8, 10), and offset 20 gives the empty span [10, 10).
    size_t begin = std::min(l.span.offset, text.size());
    size_t length = std::min(l.span.length, text.size() - begin);
    size_t end = begin + length;
    size_t first = lines.line_of(begin);
    // A span that stops right after a line break ends on the line it breaks.
    size_t last = end > begin ? lines.line_of(end - 1) : first;
    labels.push_back({&l, begin, end, first, last, l.primary || !any_primary});
    for (size_t k = first; k <= last; ++k) shown.insert(k);
  }

  // The location line points at the first primary label.
  const ResolvedLabel& anchor =
      *std::find_if(labels.begin(), labels.end(), [](const ResolvedLabel& r) { return r.primary; });
  // One-based column in code points from the line start: begin 2 on the line "  x" gives column 3.
  size_t anchor_col = code_points(std::string_view(text).substr(lines.start(anchor.first_line),
                                                                anchor.begin - lines.start(anchor.first_line))) +
                      1;
  // Gutter width is the digit count of the largest shown line number, e.g. index 99 prints as
  // "100", width 3.
  size_t width = fmt::formatted_size("{}", *shown.rbegin() + 1);
  std::string margin(width, ' ');
  std::string bar = p.paint("|", Style::Gutter);

  out += fmt::format("{}{} {}:{}:{}\n", margin, p.paint("-->", Style::Gutter), d.source->name, anchor.first_line + 1,
                     anchor_col);
  out += fmt::format("{} {}\n", margin, bar);
  size_t previous = 0;
  bool first_shown = true;
  for (size_t line : shown) {
    // A "..." row marks a gap between non-adjacent shown lines.
    if (!first_shown && line > previous + 1) out += p.paint("...", Style::Gutter) + "\n";
    first_shown = false;
    previous = line;
    std::string_view content = lines.content(line);
    std::string number = p.paint(fmt::format("{:>{}}", line + 1, width), Style::Gutter);
    // An empty source line gets no trailing space after the bar.
    out += content.empty() ? fmt::format("{} {}\n", number, bar) : fmt::format("{} {} {}\n", number, bar, content);
    for (const ResolvedLabel& r : labels) {
      if (line < r.first_line || line > r.last_line) continue;
      size_t line_start = lines.start(line);
      // Only the span's first and last lines are cut at begin and end; lines in between are
      // underlined in full.
      size_t from = line == r.first_line ? r.begin : line_start;
      size_t to = line == r.last_line ? r.end : lines.end(line);
      // Keeps to within this line and never before from, so the subtraction below cannot wrap.
      to = std::max(from, std::min(to, lines.end(line)));
      std::string_view before = std::string_view(text).substr(line_start, from - line_start);
      // At least one mark, so an empty span still shows a single caret.
      size_t marks = std::max<size_t>(1, code_points(std::string_view(text).substr(from, to - from)));
      Style style = r.primary ? primary_style : Style::Secondary;
      std::string underline(marks, r.primary ? '^' : '-');
      std::string row = fmt::format("{} {} {}{}", margin, bar, blank_like(before), p.paint(underline, style));
      // The label text goes only on the span's last line.
      if (line == r.last_line && r.label->label && !r.label->label->empty()) {
        // Continuation lines of a label start under its first line.
        std::string indent = std::string(width + 3, ' ') + blank_like(before) + std::string(marks + 1, ' ');
        std::string_view label = *r.label->label;
        bool first_part = true;
        while (true) {
          size_t nl = label.find('\n');
          std::string_view part = label.substr(0, nl);
          if (first_part) {
            row += ' ';
          } else {
            row += '\n';
            row += indent;
          }
          // Each part is painted on its own, so no escape code runs across a line break.
          row += p.paint(part, style);
          first_part = false;
          if (nl == std::string_view::npos) break;
          label.remove_prefix(nl + 1);
        }
      }
      out += row + "\n";
    }
  }
  out += fmt::format("{} {}\n", margin, bar);
}

void render_into(const Diagnostic& d, const Painter& p, bool related, std::string& out) {
  Style sev_style = severity_style(d.severity, related);
  const char* word = d.severity ? severity_word(*d.severity) : (related ? "note" : "error");
  out += p.paint(word, sev_style);
  if (d.code) out += p.paint(fmt::format("[{}]", *d.code), sev_style);
  out += p.paint(":", Style::Bold);
  // An empty message leaves no space after the colon.
  if (!d.message.empty()) {
    out += ' ';
    out += p.paint(d.message, Style::Bold);
  }
  out += "\n";

  if (!d.labels.empty()) {
    if (d.source) {
      render_snippet(d, p, sev_style, out);
    } else {
      // Without a source, each labelled span prints as "  = text" and unlabelled spans are
      // dropped.
      for (const LabeledSpan& l : d.labels)
        if (l.label) out += fmt::format("  {} {}\n", p.paint("=", Style::Gutter), *l.label);
    }
  }

  // An empty help still prints a bare "help:" line.
  if (d.help) {
    out += p.paint("help:", Style::Help);
    if (!d.help->empty()) {
      out += ' ';
      out += *d.help;
    }
    out += '\n';
  }

  // Each related diagnostic follows a blank line and is rendered with related set, so one without
  // a severity is headed "note"; its own related diagnostics nest the same way.
  for (const Diagnostic& r : d.related) {
    out += "\n";
    render_into(r, p, true, out);
  }
}

}  // namespace

std::string render_report(const Diagnostic& d, RenderMode mode) {
  std::string out;
  render_into(d, Painter(mode), false, out);
  return out;
}

}  // namespace vemra
