// Integer and floating-point points in database units (DBU).
#pragma once

#include <cstdint>
#include <string>

namespace vemra {

// Integer point, signed 32-bit DBU per coordinate.
struct Vertex {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const Vertex&, const Vertex&) = default;
};

// Floating-point point or vector in DBU.
struct Vector2 {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const Vector2&, const Vector2&) = default;
};

// "Vertex { x: 3, y: -4 }"
std::string debug_text(const Vertex& v);

}  // namespace vemra
