// A small text-table renderer with box-drawing borders, for reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra {

// The 19 border characters, in this order: left border, right border, top
// border, bottom border, left header intersection, header line, middle
// header intersection, right header intersection, vertical line between
// cells, horizontal line between rows, middle intersection, left border
// intersection, right border intersection, top border intersection, bottom
// border intersection, top-left, top-right, bottom-left, bottom-right corner.
// This one closes the header with a double line and dashes between rows.
inline constexpr std::string_view kTableBoxPreset = "││──╞═╪╡┆╌┼├┤┬┴┌┐└┘";

struct TableCell {
  std::string text;   // may hold line breaks
  bool bold = false;  // wrapped in ANSI bold when rendered

  TableCell(std::string t, bool b = false) : text(std::move(t)), bold(b) {}
  TableCell(const char* t, bool b = false) : text(t), bold(b) {}
};

class TextTable {
 public:
  // `preset` must hold exactly 19 characters (see kTableBoxPreset); any other
  // count is a caller bug and stops.
  explicit TextTable(std::string_view preset = kTableBoxPreset);

  void set_header(std::vector<TableCell> cells);
  void add_row(std::vector<TableCell> cells);
  // Total width in display columns that the table should fit; cells wrap at
  // spaces (long words are cut). Without it (or with nothing) the width is
  // unlimited: the table never looks at the environment by itself.
  void set_width(std::optional<size_t> columns) { width_ = columns; }

  // Lines joined by "\n", without a final line break; empty for a table
  // without any cell. Each cell has one space of padding on either side and
  // is left-aligned; short rows are filled with empty cells.
  std::string render() const;

 private:
  std::vector<std::string> border_;  // the 19 preset characters
  std::optional<std::vector<TableCell>> header_;
  std::vector<std::vector<TableCell>> rows_;
  std::optional<size_t> width_;
};

// Display columns of a UTF-8 text: wide and full-width characters count 2,
// combining marks, format and control characters 0, everything else 1.
size_t display_width(std::string_view text);

// Columns of the terminal on standard output; nothing when standard output
// is not a terminal or its size is unknown.
std::optional<size_t> stdout_terminal_width();

}  // namespace vemra
