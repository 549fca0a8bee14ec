/*
 * Renders text tables with box-drawing borders and measures UTF-8 text in terminal columns. render
 * takes each column's widest line as its natural width, shrinks the widths through fit_widths only
 * when a set width limit is exceeded, then draws rule lines and wrapped content lines from the
 * border pieces the constructor split out. All padding and wrapping is measured with
 * display_width, so wide and zero-width code points line up.
 */
#include "project/table.hpp"

#include <sys/ioctl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "errors/stop.hpp"

namespace vemra {

namespace {

constexpr const char* kBold = "\x1b[1m";
constexpr const char* kReset = "\x1b[0m";

enum Border : size_t {
  kLeft,
  kRight,
  kTop,
  kBottom,
  kHeaderLeft,
  kHeaderLine,
  kHeaderMiddle,
  kHeaderRight,
  kVertical,
  kHorizontal,
  kMiddle,
  kLeftJoin,
  kRightJoin,
  kTopJoin,
  kBottomJoin,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kBorderCount,
};

// C0 and C1 controls, DEL, non-spacing and enclosing marks and format characters take no column;
// East Asian Wide or Fullwidth code points take 2.
size_t code_point_width(UChar32 cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
  const auto category = static_cast<UCharCategory>(u_charType(cp));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
  const auto eaw = static_cast<UEastAsianWidth>(u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH));
  return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

// One code point of a text: its bytes and its display width.
struct Glyph {
  std::string_view bytes;
  size_t width;
};

std::vector<Glyph> glyphs_of(std::string_view text) {
  std::vector<Glyph> out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 cp = 0;
    // A malformed sequence yields U+FFFD in cp but still consumes its bytes, so the loop always
    // advances and the glyph keeps the original bytes.
    U8_NEXT_OR_FFFD(s, i, length, cp);
    out.push_back({text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)), code_point_width(cp)});
  }
  return out;
}

// Always returns at least one piece: "" gives {""} and "a\n" gives {"a", ""}.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Greedy word wrap of one line at spaces; a word wider than `width` is cut
// between code points. A zero width leaves the line whole.
void wrap_line(std::string_view line, size_t width, std::vector<std::string>& out) {
  if (width == 0 || display_width(line) <= width) {
    out.emplace_back(line);
    return;
  }
  std::string current;
  size_t current_width = 0;
  auto flush = [&] {
    out.push_back(std::move(current));
    current.clear();
    current_width = 0;
  };
  size_t pos = 0;
  // After the last word, space is line.size(), so pos moves one past the end and the loop stops.
  // Example at width 5: "aa bb cc" gives "aa bb" (2 + 1 + 2 = 5 fits), then "cc".
  while (pos <= line.size()) {
    size_t space = line.find(' ', pos);
    if (space == std::string_view::npos) space = line.size();
    std::string_view word = line.substr(pos, space - pos);
    size_t word_width = display_width(word);
    if (current_width > 0 && current_width + 1 + word_width <= width) {
      current += ' ';
      current += word;
      current_width += 1 + word_width;
    } else {
      if (current_width > 0) flush();
      if (word_width <= width) {
        current = std::string(word);
        current_width = word_width;
      } else {
        // A glyph is always placed when the line is empty, so a glyph wider than width, such as a
        // wide glyph at width 1, makes an over-wide line.
        for (const Glyph& g : glyphs_of(word)) {
          if (current_width > 0 && current_width + g.width > width) flush();
          current += g.bytes;
          current_width += g.width;
        }
      }
    }
    pos = space + 1;
  }
  // current may be non-empty at width 0 when it holds only zero-width glyphs.
  if (current_width > 0 || !current.empty()) flush();
}

// Content widths that fit `available` columns: narrow columns keep their
// natural width, the others share what remains evenly (at least 1 each).
std::vector<size_t> fit_widths(const std::vector<size_t>& natural, size_t available) {
  // Columns settle while any natural width is at most an even share of what is left. Example:
  // natural {2, 10, 20}, available 20: share 6 settles column 0 (18 left); share 9 settles none;
  // 18 then splits into 9 and 9, giving {2, 9, 9}.
  const size_t n = natural.size();
  std::vector<size_t> result(n, 0);
  std::vector<size_t> open(n);
  std::iota(open.begin(), open.end(), size_t{0});
  size_t remaining = available;
  bool settled = true;
  while (!open.empty() && settled) {
    settled = false;
    const size_t share = remaining / open.size();
    for (auto it = open.begin(); it != open.end();) {
      if (natural[*it] <= share) {
        result[*it] = natural[*it];
        remaining -= natural[*it];
        it = open.erase(it);
        settled = true;
      } else {
        ++it;
      }
    }
  }
  if (!open.empty()) {
    const size_t share = remaining / open.size();
    // The remainder goes one each to the first open columns, so 10 over 3 gives 4, 3, 3; the
    // minimum of 1 can push the sum past available.
    size_t extra = remaining % open.size();
    for (size_t c : open) {
      result[c] = std::max<size_t>(1, share + (extra > 0 ? 1 : 0));
      if (extra > 0) --extra;
    }
  }
  return result;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

size_t display_width(std::string_view text) {
  size_t w = 0;
  for (const Glyph& g : glyphs_of(text)) w += g.width;
  return w;
}

std::optional<size_t> stdout_terminal_width() {
  if (!isatty(STDOUT_FILENO)) return std::nullopt;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return size_t{ws.ws_col};
}

TextTable::TextTable(std::string_view preset) {
  // Each code point becomes one piece, so a multi-byte box character counts once.
  for (const Glyph& g : glyphs_of(preset)) border_.emplace_back(g.bytes);
  if (border_.size() != kBorderCount) stop("table preset must hold 19 border characters");
}

void TextTable::set_header(std::vector<TableCell> cells) {
  header_ = std::move(cells);
}

void TextTable::add_row(std::vector<TableCell> cells) {
  rows_.push_back(std::move(cells));
}

std::string TextTable::render() const {
  std::vector<const std::vector<TableCell>*> all_rows;
  if (header_) all_rows.push_back(&*header_);
  for (const auto& r : rows_) all_rows.push_back(&r);
  size_t ncols = 0;
  for (const auto* r : all_rows) ncols = std::max(ncols, r->size());
  if (ncols == 0) return {};

  std::vector<size_t> widths(ncols, 0);
  for (const auto* r : all_rows) {
    for (size_t c = 0; c < r->size(); ++c) {
      for (std::string_view line : split_lines((*r)[c].text)) widths[c] = std::max(widths[c], display_width(line));
    }
  }

  const std::optional<size_t> limit = width_;
  const size_t frame = 3 * ncols + 1;  // borders and the padding around each cell
  if (limit) {
    // Example: widths 5 and 7 need 5 + 7 + 7 = 19 columns; with a limit of 15 the content shares
    // 8, giving 4 and 4. A limit not above the frame leaves 0, and each column then gets 1.
    const size_t natural_total = std::accumulate(widths.begin(), widths.end(), frame);
    if (natural_total > *limit) widths = fit_widths(widths, *limit > frame ? *limit - frame : 0);
  }

  // Each fill spans the content width plus both padding spaces, so the joins line up with the
  // vertical lines of the content rows.
  auto rule_line = [&](Border left, Border fill, Border join, Border right) {
    std::string line = border_[left];
    for (size_t c = 0; c < ncols; ++c) {
      if (c > 0) line += border_[join];
      line += repeat(border_[fill], widths[c] + 2);
    }
    line += border_[right];
    return line;
  };

  auto content_lines = [&](const std::vector<TableCell>& row) {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> cells(ncols);
    // Starts at 1 so that a row of empty cells still prints one line.
    size_t height = 1;
    for (size_t c = 0; c < ncols; ++c) {
      if (c < row.size()) {
        for (std::string_view line : split_lines(row[c].text)) wrap_line(line, widths[c], cells[c]);
      }
      height = std::max(height, cells[c].size());
    }
    for (size_t k = 0; k < height; ++k) {
      std::string line = border_[kLeft];
      for (size_t c = 0; c < ncols; ++c) {
        if (c > 0) line += border_[kVertical];
        const std::string text = k < cells[c].size() ? cells[c][k] : std::string();
        // Bold codes wrap only non-empty text, and padding uses the text's own display width, so
        // escape codes never shift the columns.
        const bool bold = c < row.size() && row[c].bold && !text.empty();
        line += ' ';
        if (bold) line += kBold;
        line += text;
        if (bold) line += kReset;
        const size_t w = display_width(text);
        // A line wider than its column still gets one trailing space.
        line.append(widths[c] > w ? widths[c] - w + 1 : 1, ' ');
      }
      line += border_[kRight];
      lines.push_back(std::move(line));
    }
    return lines;
  };

  std::vector<std::string> out;
  out.push_back(rule_line(kTopLeft, kTop, kTopJoin, kTopRight));
  if (header_) {
    for (auto& l : content_lines(*header_)) out.push_back(std::move(l));
    // The header rule appears only when rows follow, and row rules appear only between rows.
    if (!rows_.empty()) out.push_back(rule_line(kHeaderLeft, kHeaderLine, kHeaderMiddle, kHeaderRight));
  }
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (r > 0) out.push_back(rule_line(kLeftJoin, kHorizontal, kMiddle, kRightJoin));
    for (auto& l : content_lines(rows_[r])) out.push_back(std::move(l));
  }
  out.push_back(rule_line(kBottomLeft, kBottom, kBottomJoin, kBottomRight));

  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) text += '\n';
    text += out[i];
  }
  return text;
}

}  // namespace vemra
