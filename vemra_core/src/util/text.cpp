/*
 * Formats doubles as text and decodes, escapes, trims and pads UTF-8 text, using ICU for decoding
 * and character properties and fmt for hex escapes. Every decoding pass goes through
 * decode_with_icu, which reads at most four bytes at a time. next_code_point adds recovery on top
 * of it: a malformed sequence moves forward by one byte only. quoted and trim_white_space walk the
 * text with next_code_point, while first_invalid_utf8 uses the raw decoder. Padding counts code
 * points by their lead bytes, and no state is shared between calls.
 */
#include "util/text.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vemra {

std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Fixed format without a precision is the shortest text that round-trips.
  char buf[400];
  // 400 bytes hold the longest shortest fixed form: DBL_MAX has 309 integer digits, and the
  // smallest subnormal needs 324 decimals.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string format_fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400 + 64];
  // Clamping to 0..64 keeps integer digits, point and decimals within the 464-byte buffer.
  if (decimals < 0) decimals = 0;
  if (decimals > 64) decimals = 64;
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

namespace {

// ICU's decoder at s[i], moving i past the sequence; a negative value for a
// malformed one. No sequence is longer than 4 bytes, so ICU sees only those
// (its lengths are int32_t, a text can be longer).
UChar32 decode_with_icu(std::string_view s, size_t& i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + i);
  // Capping at 4 keeps the length within int32_t; near the end the length is shorter, so a
  // sequence cut short there is reported as malformed.
  const auto length = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
  int32_t at = 0;
  UChar32 cp = 0;
  U8_NEXT(bytes, at, length, cp);
  // U8_NEXT advances `at` for malformed input too; next_code_point undoes that advance.
  i += static_cast<size_t>(at);
  return cp;
}

}  // namespace

char32_t next_code_point(std::string_view s, size_t& i) {
  const size_t start = i;
  const UChar32 cp = decode_with_icu(s, i);
  if (cp >= 0) return static_cast<char32_t>(cp);
  // Example: bytes E2 82 41 decode as U+FFFD (E2), U+FFFD (82), then 'A'.
  i = start + 1;
  return 0xFFFD;
}

size_t first_invalid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    // Only well-formed sequences are skipped whole, so `start` is the first bad byte.
    if (decode_with_icu(s, i) < 0) return start;
  }
  return std::string_view::npos;
}

namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool prints(char32_t cp) {
  if (cp == U' ') return true;
  // Combining marks are escaped so they do not combine with the quote or escape before them.
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (prints(cp)) {
          append_utf8(out, cp);
        } else {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
        }
    }
  }
  out += '"';
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    const char32_t cp = next_code_point(text, i);
    // Malformed bytes decode as U+FFFD, which is not white space, so they are kept.
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE)) continue;
    begin = std::min(begin, at);
    end = i;
  }
  // An empty or all-white text leaves begin = size and end = 0, which gives an empty view.
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

size_t display_length(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    // Counts only bytes that are not continuation bytes (10xxxxxx): "é" (C3 A9) counts 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string pad_right(std::string_view text, size_t width) {
  std::string out(text);
  size_t len = display_length(text);
  // Text already at least `width` long is returned unchanged, never cut.
  if (len < width) out.append(width - len, ' ');
  return out;
}

std::string pad_left(std::string_view text, size_t width) {
  size_t len = display_length(text);
  std::string out;
  if (len < width) out.append(width - len, ' ');
  out += text;
  return out;
}

}  // namespace vemra
