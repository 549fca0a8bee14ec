// Validation failures of the boolean operations, and the vector error.
#pragma once

#include <cstdint>
#include <string>

#include "errors/diagnostic.hpp"

namespace vemra {

struct BooleanError {
  enum class Kind : uint8_t { InvalidFloat, DegeneratePolygon };

  Kind kind = Kind::InvalidFloat;
  // Position of the offending polygon in the list being validated.
  uint64_t shape_index = 0;
  // DegeneratePolygon only: the polygon's number of vertices.
  uint64_t vertex_count = 0;

  static BooleanError invalid_float(uint64_t shape_index) { return {Kind::InvalidFloat, shape_index, 0}; }
  static BooleanError degenerate_polygon(uint64_t shape_index, uint64_t vertex_count) {
    return {Kind::DegeneratePolygon, shape_index, vertex_count};
  }

  friend bool operator==(const BooleanError&, const BooleanError&) = default;
};

// "float boolean operation received a non-finite coordinate ..." / "integer
// boolean operation received a degenerate polygon: ..."
std::string display_text(const BooleanError& e);
// "InvalidFloat { shape_index: 0 }", "DegeneratePolygon { shape_index: 2, vertex_count: 1 }"
std::string debug_text(const BooleanError& e);
// "geo::boolean::invalid_float", "geo::boolean::degenerate_polygon"
const char* diagnostic_code(const BooleanError& e);
// Two paragraphs separated by a blank line. With the two above it makes the
// error's diagnostic (to_diagnostic in errors/diagnostic.hpp).
std::string help_text(const BooleanError& e);

struct Vector2Error {
  enum class Kind : uint8_t { ZeroLength };
  Kind kind = Kind::ZeroLength;

  static Vector2Error zero_length() { return {}; }
  friend bool operator==(const Vector2Error&, const Vector2Error&) = default;
};

// "cannot normalize a zero-length vector"
std::string display_text(const Vector2Error& e);
// "ZeroLength"
std::string debug_text(const Vector2Error& e);
// The advice text; the vector error has no diagnostic of its own.
std::string help_text(const Vector2Error& e);

}  // namespace vemra
