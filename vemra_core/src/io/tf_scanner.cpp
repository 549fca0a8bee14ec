/*
 * Turns technology-file text into tokens, each tagged with its line. tokenize first rejects bytes
 * that are not UTF-8, then a Scanner walks the text once: i_ moves over whole code points, line_
 * counts line feeds, and every scan helper that consumes a line feed must bump line_ itself.
 * Characters below 0x80 are classified by fixed ASCII ranges and all others through ICU character
 * properties. debug_text and debug_float render tokens as text for diagnostics.
 */
#include "io/tf_scanner.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "util/text.hpp"

namespace vemra::tech_file {

namespace {

// ASCII whitespace is the space and the controls tab through carriage return (0x09 to 0x0D); above
// ASCII the Unicode White_Space property decides, so a no-break space also separates tokens.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Above ASCII, letter numbers and other numbers count along with decimal digits; this only widens
// what may follow a word's first character, since only ASCII digits start a number.
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// A float literal that from_chars reports out of range is either too large
// (infinity) or too small (zero); its decimal magnitude tells which.
double out_of_range_value(std::string_view lit) {
  bool negative = !lit.empty() && lit[0] == '-';
  size_t i = negative ? 1 : 0;
  int64_t magnitude = 0;  // value ~ 0.d... x 10^magnitude
  bool nonzero_seen = false;
  bool after_point = false;
  // Each integer digit from the first nonzero one adds 1 and each zero between the point and the
  // first nonzero digit subtracts 1, so "123.4" gives 3 and "0.00012" gives -3.
  for (; i < lit.size() && lit[i] != 'e' && lit[i] != 'E'; ++i) {
    char c = lit[i];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!nonzero_seen && c != '0') nonzero_seen = true;
    if (!after_point && nonzero_seen) ++magnitude;
    if (after_point && !nonzero_seen) --magnitude;
  }
  if (i < lit.size()) {
    ++i;
    bool exp_negative = false;
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) exp_negative = lit[i++] == '-';
    int64_t e = 0;
    for (; i < lit.size(); ++i) {
      // The exponent stops growing once it reaches 10^9, which keeps it from overflowing int64 on
      // very long exponents.
      if (e < 1'000'000'000) e = e * 10 + (lit[i] - '0');
    }
    magnitude += exp_negative ? -e : e;
  }
  // A positive magnitude means overflow and anything else underflow: "1e400" gives 1 + 400 = 401
  // and infinity, while "-1e-400" gives 1 - 400 and -0.0.
  double v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -v : v;
}

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  Result<std::vector<LineToken>, IoError> run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      // Line feeds are tested on the raw byte before decoding; the whitespace test below would
      // also accept them but would not count the line.
      if (c == '\n') {
        ++line_;
        ++i_;
        continue;
      }
      size_t next = i_;
      char32_t cp = next_code_point(s_, next);
      if (is_white_space(cp)) {
        i_ = next;
        continue;
      }
      // skip_to_line_end also consumes and counts the line feed that ends the comment.
      if (c == ';') {
        skip_to_line_end();
        continue;
      }
      if (c == '"') {
        if (!scan_text()) return Err(IoError::tech_file_parse("unterminated string literal", error_line_));
        continue;
      }
      if (c == '(') {
        ++i_;
        push(OpenParen{});
        continue;
      }
      if (c == ')') {
        ++i_;
        scan_close_comment();
        continue;
      }
      // A '-' starts a number only when a digit or '.' follows, so "-5" and "-.5" scan while "-x"
      // or a trailing "-" is an error; a bare ".5" falls through to the unexpected-character case.
      if (is_ascii_digit(c) || c == '-') {
        if (c == '-' && !(i_ + 1 < s_.size() && (is_ascii_digit(s_[i_ + 1]) || s_[i_ + 1] == '.'))) {
          return Err(unexpected("-"));
        }
        if (auto err = scan_number()) return Err(std::move(*err));
        continue;
      }
      if (c == '_' || is_alphabetic(cp)) {
        scan_word();
        continue;
      }
      return Err(unexpected(s_.substr(i_, next - i_)));
    }
    return std::move(tokens_);
  }

 private:
  void push(Token t) { tokens_.push_back(LineToken{std::move(t), line_}); }

  IoError unexpected(std::string_view ch) const {
    return IoError::tech_file_parse(fmt::format("unexpected character '{}'", ch), line_);
  }

  // Consumes up to and including the next line feed and returns what lay
  // before it.
  std::string_view skip_to_line_end() {
    size_t start = i_;
    size_t nl = s_.find('\n', i_);
    if (nl == std::string_view::npos) {
      i_ = s_.size();
      return s_.substr(start);
    }
    i_ = nl + 1;
    ++line_;
    return s_.substr(start, nl - start);
  }

  // There are no escape sequences: the body runs raw up to the next '"', may span lines, and the
  // token keeps the opening line while line_ advances past the body's line feeds.
  bool scan_text() {
    size_t open_line = line_;
    size_t close = s_.find('"', i_ + 1);
    if (close == std::string_view::npos) {
      error_line_ = open_line;
      return false;
    }
    std::string_view body = s_.substr(i_ + 1, close - i_ - 1);
    for (char ch : body) {
      if (ch == '\n') ++line_;
    }
    i_ = close + 1;
    tokens_.push_back(LineToken{Text{std::string(body)}, open_line});
    return true;
  }

  void scan_close_comment() {
    // Only blanks on the ')' line are skipped, so a ';' comment on a later line belongs to no
    // parenthesis; the token is pushed after skip_to_line_end has already advanced line_.
    while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') {
      size_t next = i_;
      char32_t cp = next_code_point(s_, next);
      if (!is_white_space(cp)) break;
      i_ = next;
    }
    std::optional<std::string> comment;
    if (i_ < s_.size() && s_[i_] == ';') {
      ++i_;
      std::string_view trimmed = trim_white_space(skip_to_line_end());
      if (!trimmed.empty()) comment = std::string(trimmed);
    }
    push(CloseParen{std::move(comment)});
  }

  // Reads digits with at most one '.', then an optional exponent; a '.' or an exponent makes a
  // float, otherwise an int64, so "12" gives Integer(12) while "12." and "1e3" give Number values.
  std::optional<IoError> scan_number() {
    size_t start = i_;
    ++i_;  // "-" or the first digit
    bool fractional = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (is_ascii_digit(c)) {
        ++i_;
      } else if (c == '.' && !fractional) {
        fractional = true;
        ++i_;
      } else {
        break;
      }
    }
    // An exponent marker without digits, as in "1e" or "2e+", leaves from_chars short of the end,
    // so the literal fails as an invalid number literal.
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      fractional = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      while (i_ < s_.size() && is_ascii_digit(s_[i_])) ++i_;
    }
    std::string_view lit = s_.substr(start, i_ - start);
    const char* first = lit.data();
    const char* last = lit.data() + lit.size();
    if (fractional) {
      double v = 0.0;
      auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
      if (ptr != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return IoError::tech_file_parse(fmt::format("invalid number literal '{}'", lit), line_);
      }
      // from_chars leaves v unchanged when the result is out of range, so the value is rebuilt as
      // a signed infinity or zero instead of failing.
      if (ec == std::errc::result_out_of_range) v = out_of_range_value(lit);
      push(Number{v});
    } else {
      int64_t v = 0;
      auto [ptr, ec] = std::from_chars(first, last, v);
      if (ptr != last || ec != std::errc()) {
        return IoError::tech_file_parse(fmt::format("invalid integer literal '{}'", lit), line_);
      }
      push(Integer{v});
    }
    return std::nullopt;
  }

  void scan_word() {
    size_t start = i_;
    while (i_ < s_.size()) {
      size_t next = i_;
      char32_t cp = next_code_point(s_, next);
      // Later characters may also be digits or other Unicode numbers, so "M1" and "via_12" are
      // single words.
      if (!(cp == U'_' || is_alphabetic(cp) || is_numeric(cp))) break;
      i_ = next;
    }
    push(Word{std::string(s_.substr(start, i_ - start))});
  }

  std::string_view s_;
  size_t i_ = 0;
  size_t line_ = 1;
  // The line of an unterminated string's opening quote, set only when scan_text fails.
  size_t error_line_ = 0;
  std::vector<LineToken> tokens_;
};

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return first_invalid_utf8(text) == std::string_view::npos;
}

Result<std::vector<LineToken>, IoError> tokenize(std::string_view text) {
  // The check runs first so the scanner only decodes valid UTF-8; the reported line counts the
  // line feeds before the first bad byte.
  size_t bad = first_invalid_utf8(text);
  if (bad != std::string_view::npos) {
    size_t line = 1;
    for (size_t k = 0; k < bad; ++k) {
      if (text[k] == '\n') ++line;
    }
    return Err(IoError::tech_file_parse("invalid UTF-8 sequence", line));
  }
  return Scanner(text).run();
}

std::string debug_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  double a = std::fabs(v);
  char buf[400];
  // Fixed notation is used for zero and for magnitudes from 1e-4 up to 1e16; to_chars without a
  // precision gives the shortest round-tripping digits, and "2" becomes "2.0".
  if (a == 0.0 || (a >= 1e-4 && a < 1e16)) {
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  // "2.5e+16" -> "2.5e16", "1e-05" -> "1e-5"
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  std::string out(sci.substr(0, e + 1));
  size_t k = e + 1;
  if (sci[k] == '-') {
    out += '-';
    ++k;
  } else if (sci[k] == '+') {
    ++k;
  }
  while (k + 1 < sci.size() && sci[k] == '0') ++k;
  out += sci.substr(k);
  return out;
}

std::string debug_text(const Token& token) {
  struct Visitor {
    std::string operator()(const Word& w) const { return "Word(" + quoted(w.text) + ")"; }
    std::string operator()(const Integer& n) const { return fmt::format("Integer({})", n.value); }
    std::string operator()(const Number& n) const { return "Number(" + debug_float(n.value) + ")"; }
    std::string operator()(const Text& t) const { return "Text(" + quoted(t.text) + ")"; }
    std::string operator()(const OpenParen&) const { return "OpenParen"; }
    std::string operator()(const CloseParen& c) const {
      if (!c.comment) return "CloseParen { comment: None }";
      return "CloseParen { comment: Some(" + quoted(*c.comment) + ") }";
    }
  };
  return std::visit(Visitor{}, token);
}

}  // namespace vemra::tech_file
