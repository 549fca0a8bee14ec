// Text forms shared by messages, reports and the Python layer.
#pragma once

#include <string>
#include <string_view>

namespace vemra {

// Shortest decimal that reads back as the same double, never in exponent
// notation, whole numbers without a point ("50", "12.5", "-0.001");
// "NaN", "inf" and "-inf" for the non-finite values.
std::string format_float(double v);

// Exactly `decimals` digits after the point (none and no point for 0),
// rounded from the exact binary value with ties to even.
std::string format_fixed(double v, int decimals);

// Decodes the UTF-8 code point at text[i] (i < text.size()) and moves i past
// it. A malformed sequence (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short) gives U+FFFD and
// moves i by one byte only, so each byte of it shows as one U+FFFD.
char32_t next_code_point(std::string_view text, size_t& i);

// Offset of the first byte of the first malformed UTF-8 sequence in `text`,
// or npos when all of it is well-formed.
size_t first_invalid_utf8(std::string_view text);

// The quoted form of a text: double quotes around it, a backslash before an
// embedded quote or backslash, \t \r \n \0, and \u{hex} for other characters
// that do not print. Invalid UTF-8 bytes are shown as U+FFFD.
std::string quoted(std::string_view text);

// The text without the code points of the Unicode White_Space property
// (blanks, tabs, line breaks, no-break and ideographic spaces, ...) at
// either end; a view into `text`.
std::string_view trim_white_space(std::string_view text);

// Number of code points of a UTF-8 text (what padding counts).
size_t display_length(std::string_view text);

// `text` padded with spaces to at least `width` code points.
std::string pad_right(std::string_view text, size_t width);
std::string pad_left(std::string_view text, size_t width);

}  // namespace vemra
