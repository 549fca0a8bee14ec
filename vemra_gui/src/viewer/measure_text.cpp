/*
 * Formats the ruler readout and the nanometre size of one DBU.
 */
#include "viewer/measure_text.hpp"

#include <fmt/format.h>

#include <cmath>

#include "util/text.hpp"

namespace vemra {

std::string ruler_text(Vertex a, Vertex b, double dbu_per_um) {
  // Differences are taken in double, so far-apart int32 points cannot overflow; (0,0) to
  // (3000,4000) at 1000 DBU per µm gives d = 5.000 µm.
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  const double d = std::hypot(dx, dy);
  return fmt::format("dx={} µm  dy={} µm  d={} µm  ({} DBU)", format_fixed(dx / dbu_per_um, 3),
                     format_fixed(dy / dbu_per_um, 3), format_fixed(d / dbu_per_um, 3), format_float(d));
}

std::string nm_per_dbu_text(uint32_t dbu_per_um) {
  if (dbu_per_um == 0) return "inf";
  return fmt::format("{}", 1000u / dbu_per_um);
}

}  // namespace vemra
