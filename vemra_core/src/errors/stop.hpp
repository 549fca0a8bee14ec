// The internal stop: how the core abandons an operation whose invariants are
// broken. It deliberately does not derive from std::exception, so that no
// generic handler in the core can swallow it; only the Python boundary (and
// tests) catch it.
#pragma once

#include <string>
#include <string_view>

namespace vemra {

// Where a stop was raised: the file and line, as our own type because clang 14
// (used for fuzzing) has no std::source_location. In a default argument,
// current() names the caller's call site.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

class InternalStop {
 public:
  InternalStop(std::string message, SourceLocation where) : message_(std::move(message)), where_(where) {}

  const std::string& message() const { return message_; }
  const SourceLocation& where() const { return where_; }

 private:
  std::string message_;
  SourceLocation where_;
};

// Stops the running operation with `message` as the stop's text.
[[noreturn]] void stop(std::string message, SourceLocation where = SourceLocation::current());

// "internal error: entered unreachable code: {message}"
[[noreturn]] void stop_unreachable(std::string_view message, SourceLocation where = SourceLocation::current());

// "not yet implemented: {message}"
[[noreturn]] void stop_not_implemented(std::string_view message, SourceLocation where = SourceLocation::current());

}  // namespace vemra
