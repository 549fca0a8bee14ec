// Predicates over integer rings: vertex lists read as closed outlines, the
// last vertex joined back to the first (a repeat of the first vertex at the
// end changes nothing).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// Twice the signed area of a ring of any integer point type, its coordinates
// read through the members X and Y: positive counter-clockwise, 0 for fewer
// than 3 points. Exact while coordinates stay within ±2^62 (differences from
// the first point then fit 64 bits, products 126) and the true value within
// ±2^127: the sum may wrap on the way (unsigned) but lands exact. Always for
// 32-bit points; for points within ±2^61.3 unless the ring winds round some
// point more than twice.
template <class P, auto X, auto Y>
__int128 ring_twice_area(std::span<const P> ring) {
  const size_t n = ring.size();
  if (n < 3) return 0;
  const P& o = ring[0];
  unsigned __int128 twice = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    const P& a = ring[i];
    const P& b = ring[i + 1];
    const int64_t ax = int64_t{a.*X} - o.*X, ay = int64_t{a.*Y} - o.*Y;
    const int64_t bx = int64_t{b.*X} - o.*X, by = int64_t{b.*Y} - o.*Y;
    twice += static_cast<unsigned __int128>(static_cast<__int128>(ax) * by);
    twice -= static_cast<unsigned __int128>(static_cast<__int128>(bx) * ay);
  }
  return static_cast<__int128>(twice);
}

// The sign of ring_twice_area: 1 counter-clockwise, -1 clockwise, 0 for fewer
// than 3 points or no area.
template <class P, auto X, auto Y>
int ring_area_sign(std::span<const P> ring) {
  const __int128 twice = ring_twice_area<P, X, Y>(ring);
  return (twice > 0) - (twice < 0);
}

// Turn of a -> b -> c: 1 left (counter-clockwise), -1 right, 0 for collinear
// or repeated points. Exact in the default 128 bits; W = int64_t is exact,
// and quicker, when every coordinate difference fits 31 bits.
template <class W = __int128>
int turn_sign(const Vertex& a, const Vertex& b, const Vertex& c) {
  // Differences fit 33 bits; only the products need the wide type.
  const int64_t ux = int64_t{b.x} - a.x, uy = int64_t{b.y} - a.y;
  const int64_t vx = int64_t{c.x} - b.x, vy = int64_t{c.y} - b.y;
  const W t = W{vy} * ux - W{vx} * uy;
  return (t > 0) - (t < 0);
}

// Whether the closed segments ab and cd share a point, for any integer point
// type read through the members X and Y. Exact while coordinates stay within
// ±2^62 (differences fit 64 bits, products 126).
template <class P, auto X, auto Y>
bool segments_meet(const P& a, const P& b, const P& c, const P& d) {
  auto turn = [](const P& p, const P& q, const P& r) {
    const __int128 t = static_cast<__int128>(int64_t{q.*X} - p.*X) * (int64_t{r.*Y} - p.*Y) -
                       static_cast<__int128>(int64_t{q.*Y} - p.*Y) * (int64_t{r.*X} - p.*X);
    return (t > 0) - (t < 0);
  };
  // r, on the line through p and q, lies within their box.
  auto within = [](const P& p, const P& q, const P& r) {
    return std::min(p.*X, q.*X) <= r.*X && r.*X <= std::max(p.*X, q.*X) && std::min(p.*Y, q.*Y) <= r.*Y &&
           r.*Y <= std::max(p.*Y, q.*Y);
  };
  const int d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) || (d3 == 0 && within(c, d, a)) ||
         (d4 == 0 && within(c, d, b));
}

// True when every coordinate difference within the box fits 31 bits, so the
// turn and in-triangle products of points inside it are exact in int64_t.
inline bool differences_fit_31_bits(const AABB& box) {
  constexpr int64_t kNarrow = int64_t{1} << 31;
  return int64_t{box.max.x} - box.min.x < kNarrow && int64_t{box.max.y} - box.min.y < kNarrow;
}

// ring_area_sign over DBU vertices: exact for any coordinates.
inline int ring_orientation(std::span<const Vertex> ring) {
  return ring_area_sign<Vertex, &Vertex::x, &Vertex::y>(ring);
}

}  // namespace vemra
