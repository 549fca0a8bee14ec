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
// A path's segment quadrilaterals are made about the grid corner below its
// box and moved back with the result, so that a path moved by whole grid
// steps rounds alike. Copies of one polygon moved by whole grid steps (the
// same vertices about legalize_frame, to the bit, and the same kind) are
// legalised once and the result moved: the same cell as legalising each.
Result<Cell, LegalizeConfigError> legalize_cell_layer(const Cell& cell, LayerId layer, const Technology& technology,
                                                      const std::optional<LegalizeConfig>& config);
// legalize_cell_layer with one legalize_polygon per polygon, none reused:
// the reference the reuse is compared with.
Result<Cell, LegalizeConfigError> legalize_cell_layer_each(const Cell& cell, LayerId layer,
                                                           const Technology& technology,
                                                           const std::optional<LegalizeConfig>& config);

}  // namespace vemra
