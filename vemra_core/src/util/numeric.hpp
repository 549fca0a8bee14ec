// Numeric conversions shared by every area: saturating float-to-int,
// nearest rounding, and 32-bit wrapping arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vemra {

// Saturates to the signed 32-bit range; NaN becomes 0. A plain static_cast is
// undefined outside the range, so every float-to-int conversion goes here.
constexpr int32_t saturate_i32(double v) {
  if (v != v) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Saturates to the unsigned 32-bit range; NaN and negatives become 0.
constexpr uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// Saturates to the signed 64-bit range; NaN becomes 0.
constexpr int64_t saturate_i64(double v) {
  if (v != v) return 0;
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

// A rule threshold as an offset distance: above 2^31 - 1 it clamps there
// instead of wrapping negative.
constexpr int32_t threshold_distance(uint32_t v) {
  return v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : static_cast<int32_t>(v);
}

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3), saturated.
inline int32_t round_i32(double v) {
  return saturate_i32(std::round(v));
}
inline int32_t floor_i32(double v) {
  return saturate_i32(std::floor(v));
}
inline int32_t ceil_i32(double v) {
  return saturate_i32(std::ceil(v));
}

// Two's-complement 32-bit arithmetic that wraps on overflow, computed in
// unsigned types so that it is defined behaviour.
constexpr int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapping_neg(int32_t a) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Saturating 32-bit arithmetic.
constexpr int32_t saturating_add(int32_t a, int32_t b) {
  int64_t r = int64_t{a} + int64_t{b};
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}
constexpr int32_t saturating_sub(int32_t a, int32_t b) {
  int64_t r = int64_t{a} - int64_t{b};
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace vemra
