// Failures inside the convex proximity code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/diagnostic.hpp"

namespace vemra {

struct GjkError {
  enum class Kind : uint8_t { EmptySimplex, UnexpectedProximity };

  Kind kind = Kind::EmptySimplex;
  // UnexpectedProximity only: names of proximity outcomes. Both refer to
  // static texts; the error owns nothing.
  std::string_view expected;
  std::string_view actual;

  static GjkError empty_simplex() { return {}; }
  static GjkError unexpected_proximity(std::string_view expected, std::string_view actual) {
    return {Kind::UnexpectedProximity, expected, actual};
  }

  friend bool operator==(const GjkError&, const GjkError&) = default;
};

// "GJK simplex is empty — algorithm invariant violated" /
// "unexpected proximity: expected {expected}, got {actual}"
std::string display_text(const GjkError& e);
// "EmptySimplex", "UnexpectedProximity { expected: \"Separated\", actual: \"Touching\" }"
std::string debug_text(const GjkError& e);
// "geo::gjk::empty_simplex", "geo::gjk::unexpected_proximity"
const char* diagnostic_code(const GjkError& e);
// Two paragraphs separated by a blank line. With the two above it makes the
// error's diagnostic (to_diagnostic in errors/diagnostic.hpp).
std::string help_text(const GjkError& e);

}  // namespace vemra
