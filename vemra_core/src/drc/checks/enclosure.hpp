// Minimum enclosure: the inner layer must lie inside the outer layer by at
// least the enclosure e.
#pragma once

#include <cstdint>
#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "drc/violation.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"
#include "technology/technology.hpp"

namespace vemra {

// Both layers are united (each validated first, outer before inner; a
// polygon of fewer than 3 vertices or a non-finite coordinate stops; every
// piece taken counter-clockwise, so that vertex order changes nothing), the
// outer region is shrunk by e together with its holes (a hole grows as the
// region shrinks), and every piece of the inner union outside the shrunk
// region is one Region violation: actual its own ring's area (DBU², a hole
// ring of a residue counts as a piece), required e, deficit e, message
// "inner layer {label} not enclosed by {e} DBU on outer layer {label}
// (residual area {:.0} DBU²)". Nothing on the inner layer: no violations
// (the outer layer is not examined); nothing on the outer: every inner piece.
// When both layers have one layer number they gather the same shapes: each
// shape is then checked against the others alone, never against itself.
// Each inner region is taken against the outer regions near it alone
// (LayerGeometry::regions), in the order of the inner regions; pieces of one
// region in the overlay's order.
std::vector<Violation> check_min_enclosure(const Cell& cell, const Technology& tech, LayerId outer, LayerId inner,
                                           const DRCRule& rule, uint32_t enclosure);
std::vector<Violation> check_min_enclosure(LayerGeometry& geometry, const Technology& tech, LayerId outer,
                                           LayerId inner, const DRCRule& rule, uint32_t enclosure);

// The same pieces by the plain way, kept as the reference the check above is
// tested against: each layer united whole, the outer region shrunk whole and
// one difference over the layer; pieces in the overlay's order.
std::vector<Violation> check_min_enclosure_whole_layers(const Cell& cell, const Technology& tech, LayerId outer,
                                                        LayerId inner, const DRCRule& rule, uint32_t enclosure);

}  // namespace vemra
