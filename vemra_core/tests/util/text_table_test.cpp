/*
 * Tests display_width and TextTable rendering. Tables are drawn with box-drawing borders, and a
 * header separator appears only when there are data rows. Short rows are padded, and column widths
 * follow display width. Text wraps or is cut to fit a set width, bold cells get ANSI escapes, and
 * a preset of the wrong length stops. lines_of splits the output so single lines can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "project/table.hpp"

namespace vemra {
namespace {

// Splits on '\n' and keeps empty pieces: "a\n" gives {"a", ""}, and text with no newline gives a
// single line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// Width counts terminal columns: µ and the dash take 1 each, each CJK character takes 2, a
// combining mark takes 0, and an invalid byte takes 1.
TEST(DisplayWidth, counts_columns_not_bytes_or_code_points) {
  struct Case {
    const char* text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},     {"abc", 3},  {"µm", 2},
      {"—", 1},    {"日本", 4}, {"e\u0301", 1},  // combining acute accent takes no column
      {"\xff", 1},                               // an invalid byte shows as one replacement character
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(TextTable, header_only_table_has_no_header_separator) {
  TextTable t;
  t.set_header({"A", "Bc"});
  EXPECT_EQ(t.render(),
            "┌───┬────┐\n"
            "│ A ┆ Bc │\n"
            "└───┴────┘");
}

TEST(TextTable, short_rows_are_filled_and_wide_characters_align) {
  TextTable t;
  t.set_width(200);
  t.set_header({"k", "v"});
  t.add_row({"日本"});
  t.add_row({"x", "y"});
  EXPECT_EQ(t.render(),
            "┌──────┬───┐\n"
            "│ k    ┆ v │\n"
            "╞══════╪═══╡\n"
            "│ 日本 ┆   │\n"
            "├╌╌╌╌╌╌┼╌╌╌┤\n"
            "│ x    ┆ y │\n"
            "└──────┴───┘");
}

TEST(TextTable, multi_line_cells_make_tall_rows) {
  TextTable t;
  t.set_width(200);
  t.add_row({"a\nbb", "c"});
  EXPECT_EQ(t.render(),
            "┌────┬───┐\n"
            "│ a  ┆ c │\n"
            "│ bb ┆   │\n"
            "└────┴───┘");
}

// At width 24, the borders and padding leave 15 columns for "text", so "the quick brown" (15
// columns) fills the first line and the rest wraps at the space.
TEST(TextTable, narrow_width_wraps_wide_columns_at_spaces) {
  TextTable t;
  t.set_width(24);
  t.set_header({"id", "text"});
  t.add_row({"1", "the quick brown fox jumps"});
  const std::string out = t.render();
  for (const std::string& line : lines_of(out)) EXPECT_LE(display_width(line), 24u) << line;
  EXPECT_EQ(out,
            "┌────┬─────────────────┐\n"
            "│ id ┆ text            │\n"
            "╞════╪═════════════════╡\n"
            "│ 1  ┆ the quick brown │\n"
            "│    ┆ fox jumps       │\n"
            "└────┴─────────────────┘");
}

// At width 12, two borders and two padding spaces leave 8 columns, so the 16-letter word is cut
// into two 8-letter lines between the top and bottom borders.
TEST(TextTable, words_longer_than_the_column_are_cut) {
  TextTable t;
  t.set_width(12);
  t.add_row({"abcdefghijklmnop"});
  const auto lines = lines_of(t.render());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "│ abcdefgh │");
  EXPECT_EQ(lines[2], "│ ijklmnop │");
}

// The column is 4 wide because of "long", so after the reset code that ends bold "H" come 3 fill
// spaces and then the padding.
TEST(TextTable, bold_cells_are_wrapped_in_ansi_bold_outside_the_padding) {
  TextTable t;
  t.set_width(200);
  t.set_header({TableCell("H", true), TableCell("long", false)});
  t.add_row({"abc", "d"});
  EXPECT_EQ(lines_of(t.render())[1], "│ \x1b[1mH\x1b[0m   ┆ long │");
}

TEST(TextTable, empty_table_renders_nothing) {
  EXPECT_EQ(TextTable().render(), "");
}

// The constructor checks the length of the preset string and throws InternalStop when it is wrong.
TEST(TextTable, a_preset_of_the_wrong_length_stops) {
  EXPECT_THROW(TextTable("││──"), InternalStop);
}

}  // namespace
}  // namespace vemra
