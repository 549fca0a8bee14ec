/*
 * Tests UTF-8 decoding with next_code_point, first_invalid_utf8 and quoted. Each malformed byte
 * becomes one U+FFFD, and decoding starts again at the next byte. first_invalid_utf8 returns the
 * byte offset of the first bad byte, or npos when there is none.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/text.hpp"

namespace vemra {
namespace {

// next_code_point moves i forward by itself, so this loop ends only because every call moves at
// least one byte.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) out.push_back(next_code_point(text, i));
  return out;
}

// Each malformed byte shows as one U+FFFD, and the decoder picks up again at
// the next byte: a sequence cut short does not swallow what follows it.
TEST(Utf8, malformed_sequences_give_one_replacement_per_byte) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::vector<char32_t> decoded;
    size_t first_invalid;
  };
  constexpr size_t none = std::string_view::npos;
  const Case cases[] = {
      {"ascii", "aZ", {U'a', U'Z'}, none},
      {"two_three_and_four_bytes", "\xC2\xB5\xE2\x80\x94\xF0\x9F\x98\x80", {0xB5, 0x2014, 0x1F600}, none},
      {"largest_scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}, none},
      {"stray_continuation", "a\x80z", {U'a', 0xFFFD, U'z'}, 1},
      {"invalid_lead", "\xFF", {0xFFFD}, 0},
      {"overlong_two_bytes", "\xC0\x80", {0xFFFD, 0xFFFD}, 0},
      {"overlong_three_bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}, 0},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, 0},
      {"past_largest_scalar", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, 0},
      {"cut_short_before_ascii", "\xE2\x82x", {0xFFFD, 0xFFFD, U'x'}, 0},
      {"cut_short_at_end", "ab\xF0\x9F\x98", {U'a', U'b', 0xFFFD, 0xFFFD, 0xFFFD}, 2},
      {"replacement_character_itself_is_valid", "\xEF\xBF\xBD", {0xFFFD}, none},
  };
  // Each case checks both functions, so the decoder and first_invalid_utf8 must agree. For
  // example, "ab\xF0\x9F\x98" decodes to three replacements and its first invalid offset is 2, the
  // cut-short lead byte.
  for (const Case& c : cases) {
    EXPECT_EQ(code_points(c.bytes), c.decoded) << c.name;
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_invalid) << c.name;
  }
}

TEST(Utf8, quoted_shows_each_malformed_byte_as_a_replacement_character) {
  // The two bytes that are cut short each become the three-byte encoding of U+FFFD inside the
  // quotes, while the valid µ passes through unchanged.
  EXPECT_EQ(quoted("a\xE2\x82z"), "\"a\xEF\xBF\xBD\xEF\xBF\xBDz\"");
  EXPECT_EQ(quoted("\xC2\xB5m"), "\"\xC2\xB5m\"");
}

}  // namespace
}  // namespace vemra
