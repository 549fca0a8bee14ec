// Predicates over integer rings: vertex lists read as closed outlines, the
// last vertex joined back to the first (a repeat of the first vertex at the
// end changes nothing).
#pragma once

#include <span>

#include "geo/vertex.hpp"

namespace vemra {

// The sign of the ring's signed area: 1 counter-clockwise, -1 clockwise,
// 0 for fewer than 3 vertices or no area. Exact for any coordinates
// (128-bit sum of 64-bit cross products).
int ring_orientation(std::span<const Vertex> ring);

}  // namespace vemra
