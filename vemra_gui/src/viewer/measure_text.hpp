// Texts that show lengths in the technology's units.
#pragma once

#include <cstdint>
#include <string>

#include "geo/vertex.hpp"

namespace vemra {

// "dx=3.000 µm  dy=4.000 µm  d=5.000 µm  (5000 DBU)": the ruler from a to b;
// d is exact to the last bit (no overflow on far points) and its DBU value is
// in shortest form. A `dbu_per_um` of 0 shows "inf" or "NaN" for the µm values.
std::string ruler_text(Vertex a, Vertex b, double dbu_per_um);

// The size of one DBU in whole nanometres (1000 ÷ dbu_per_um, remainder
// dropped); "inf" for 0 DBU per µm, where a DBU has no finite size.
std::string nm_per_dbu_text(uint32_t dbu_per_um);

}  // namespace vemra
