// The internal stop: how the core abandons an operation whose invariants are
// broken. It deliberately does not derive from std::exception, so that no
// generic handler in the core can swallow it; only the Python boundary (and
// tests) catch it.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vemra {

class InternalStop {
 public:
  InternalStop(std::string message, std::source_location where)
      : message_(std::move(message)), where_(where) {}

  const std::string& message() const { return message_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

// Stops the running operation with `message` as the stop's text.
[[noreturn]] void stop(std::string message,
                       std::source_location where = std::source_location::current());

// "internal error: entered unreachable code: {message}"
[[noreturn]] void stop_unreachable(std::string_view message,
                                   std::source_location where = std::source_location::current());

// "not yet implemented: {message}"
[[noreturn]] void stop_not_implemented(std::string_view message,
                                       std::source_location where = std::source_location::current());

}  // namespace vemra
