// Orientations and placements: the eight Manhattan transforms with an
// offset, as cells are placed in one another.
#pragma once

#include <cstdint>

#include "geo/vertex.hpp"

namespace vemra {

// Mirrored orientations mirror y to -y first, then rotate counter-clockwise.
enum class Orientation : uint8_t { R0 = 0, R90, R180, R270, MX, MX90, MX180, MX270 };

// The effect of applying `other` first and `self` second. A value outside
// the eight orientations stops (internal stop).
Orientation compose(Orientation self, Orientation other);
// Image of a point under the orientation alone (32-bit wrapping negation);
// stops for a value outside the eight orientations.
Vertex apply(Orientation o, Vertex p);
// "R0", "MX90", ...; stops for a value outside the eight orientations.
const char* name_of(Orientation o);
bool is_mirrored(Orientation o);

struct Translate {
  int32_t x = 0;
  int32_t y = 0;
  Orientation orientation = Orientation::R0;

  // orientation(p) + (x, y), wrapping on overflow.
  Vertex apply(Vertex p) const;

  friend bool operator==(const Translate&, const Translate&) = default;
};

// parent + child: the grandchild's placement in the parent's frame (wraps).
Translate operator+(const Translate& parent, const Translate& child);

}  // namespace vemra
