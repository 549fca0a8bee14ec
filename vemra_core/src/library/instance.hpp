// Placed references to cells.
#pragma once

#include <string>

#include "geo/transform.hpp"
#include "library/cell_id.hpp"

namespace vemra {

struct Instance {
  std::string name;
  CellId cell_id;
  Translate translate;
};

}  // namespace vemra
