// Scanner of technology files in the parenthesised Virtuoso `.tf` style: the
// text becomes a list of tokens, each with the line it was found on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/io_error.hpp"
#include "util/result.hpp"

namespace vemra::tech_file {

struct Word {
  std::string text;
  friend bool operator==(const Word&, const Word&) = default;
};
struct Integer {
  int64_t value = 0;
  friend bool operator==(const Integer&, const Integer&) = default;
};
struct Number {
  double value = 0.0;
  friend bool operator==(const Number&, const Number&) = default;
};
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct OpenParen {
  friend bool operator==(const OpenParen&, const OpenParen&) = default;
};
// `comment`: the trimmed ";" comment that follows on the same line, if any.
struct CloseParen {
  std::optional<std::string> comment;
  friend bool operator==(const CloseParen&, const CloseParen&) = default;
};

using Token = std::variant<Word, Integer, Number, Text, OpenParen, CloseParen>;

// A token and its line, counting from 1. A ")" with a comment carries the line
// after its own, because the comment's line feed has been consumed.
struct LineToken {
  Token token;
  size_t line = 0;
  friend bool operator==(const LineToken&, const LineToken&) = default;
};

// `Word("M1")`, `Integer(5)`, `Number(1e-5)`, `Number(2.0)`, `OpenParen`,
// `CloseParen { comment: Some("oops") }`, ...
std::string debug_text(const Token& token);

// The float in the shortest form that reads back to the same value, with at
// least one fractional digit, in exponent form below 1e-4 or from 1e16 on.
std::string debug_float(double v);

// Splits `text` into tokens. Fails with the first TechFileParse error; bytes
// that are not UTF-8 fail too ("invalid UTF-8 sequence").
Result<std::vector<LineToken>, IoError> tokenize(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

}  // namespace vemra::tech_file
