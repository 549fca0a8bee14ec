/*
 * Orientation of a ring from the sign of its shoelace sum, kept in 128 bits: 1 counter-clockwise,
 * -1 clockwise, 0 below 3 vertices or with no area.
 */
#include "geo/ring.hpp"

#include <cstddef>
#include <cstdint>

namespace vemra {

int ring_orientation(std::span<const Vertex> ring) {
  const size_t n = ring.size();
  if (n < 3) return 0;
  __int128 twice = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vertex& a = ring[i];
    const Vertex& b = ring[i + 1 == n ? 0 : i + 1];
    twice += static_cast<__int128>(int64_t{a.x} * b.y) - static_cast<__int128>(int64_t{b.x} * a.y);
  }
  return (twice > 0) - (twice < 0);
}

}  // namespace vemra
