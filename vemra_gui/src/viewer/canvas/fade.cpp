/*
 * Fades a colour in linear light: r, g and b are decoded from sRGB bytes, scaled by the factor,
 * re-encoded and rounded back to bytes, while alpha is scaled directly.
 */
#include "viewer/canvas/fade.hpp"

#include <cmath>

namespace vemra {
namespace {

double srgb_to_linear(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double l) {
  return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

// Halves go up (76.5 -> 77); NaN becomes 0.
uint8_t to_byte(double unit) {
  double v = std::floor(unit * 255.0 + 0.5);
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

Rgba fade_colour(Rgba c, float f) {
  double k = f;
  // Alpha is not gamma-decoded: it is already a linear weight, so it is scaled straight from a /
  // 255.
  return Rgba{to_byte(linear_to_srgb(srgb_to_linear(c.r) * k)), to_byte(linear_to_srgb(srgb_to_linear(c.g) * k)),
              to_byte(linear_to_srgb(srgb_to_linear(c.b) * k)), to_byte(c.a / 255.0 * k)};
}

}  // namespace vemra
