// Ring helpers for tests of overlay and offset results, whose starting vertex
// is the library's choice.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"

namespace vemra::test {

using vemra::signed_area;

// Converts each integer vertex to doubles and hands the list to the floating-point signed_area;
// the using-declaration above keeps that overload visible next to this one.
inline double signed_area(const std::vector<Vertex>& v) {
  std::vector<Vector2> f;
  for (const Vertex& p : v) f.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  return vemra::signed_area(f);
}

// Prints each point as "(x, y) " with a trailing space, to go into failure messages.
inline std::string ring_text(const std::vector<Vector2>& v) {
  std::string s;
  for (const Vector2& p : v) s += fmt::format("({}, {}) ", p.x, p.y);
  return s;
}

inline std::string ring_text(const std::vector<Vertex>& v) {
  std::string s;
  for (const Vertex& p : v) s += fmt::format("({}, {}) ", p.x, p.y);
  return s;
}

// Equal up to the starting vertex, same direction.
template <class P>
bool same_ring(std::span<const P> got, std::span<const P> want) {
  // Rings of different length never match; two empty rings always do.
  if (got.size() != want.size()) return false;
  if (got.empty()) return true;
  // Tries every rotation of got against want: got {B, C, A} and want {A, B, C} match at shift 2. A
  // ring listed in reverse order does not match.
  for (size_t shift = 0; shift < got.size(); ++shift) {
    bool all = true;
    for (size_t i = 0; i < got.size() && all; ++i) all = got[(i + shift) % got.size()] == want[i];
    if (all) return true;
  }
  return false;
}

// Plain overloads let callers pass vectors directly, since a vector does not deduce to span<const
// P> in the template.
inline bool same_ring(std::span<const Vertex> got, std::span<const Vertex> want) {
  return same_ring<Vertex>(got, want);
}
inline bool same_ring(std::span<const Vector2> got, std::span<const Vector2> want) {
  return same_ring<Vector2>(got, want);
}

inline std::vector<Vector2> to_f(const std::vector<Vertex>& v) {
  std::vector<Vector2> out;
  for (const Vertex& p : v) out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  return out;
}

// Corners run lower-left, lower-right, upper-right, upper-left, so the ring is counter-clockwise
// when x0 < x1 and y0 < y1.
inline std::vector<Vertex> square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline PolygonF64 square_f(double x0, double y0, double x1, double y1) {
  return PolygonF64::make({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

}  // namespace vemra::test
