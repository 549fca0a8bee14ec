// Payloads of the read-only layer snapshots that Technology hands out. Each
// holds plain copies; nothing refers back into a technology.
#pragma once

#include <cstdint>
#include <string>

#include "technology/technology.hpp"

namespace vemra::py {

// One layer record: its name, abbreviation ("" when it has none) and id.
struct PyLayerDefValue {
  std::string name;
  std::string abbrev;
  uint16_t layer = 0;
  uint16_t datatype = 0;
};

// A via layer by layer numbers only; the datatypes are not carried.
struct PyViaLayerValue {
  uint16_t bottom = 0;
  uint16_t cut = 0;
  uint16_t top = 0;
};

// One electrical parameter with the number of the layer that holds it.
struct PyElectricalParameterValue {
  ElectricalKind kind = ElectricalKind::SheetResistance;
  uint16_t layer = 0;
  double value = 0.0;
};

}  // namespace vemra::py
