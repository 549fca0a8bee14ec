// Legalisation of every shape of one layer of a cell.
#pragma once

#include <optional>

#include "legalize/config.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"
#include "util/result.hpp"

namespace vemra {

// A new detached cell of the same name in which every shape of `layer` (layer
// and datatype both) is replaced by its legalised polygons: one
// legalize_polygon per rectangle, polygon or path segment, each result
// rounded to integer vertices and stored as one polygon with its holes
// joined in by keyhole cuts. Other layers' shapes are copied in order;
// instances, boundaries, parents and regions are not carried over. The
// configuration defaults to from_technology(technology, layer). A shape
// whose legalisation is absent vanishes. A configuration with a step or grid
// of 0 is refused with its error. A Round path on the layer stops.
Result<Cell, LegalizeConfigError> legalize_cell_layer(const Cell& cell, LayerId layer, const Technology& technology,
                                                      const std::optional<LegalizeConfig>& config);

}  // namespace vemra
