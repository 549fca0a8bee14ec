// Minimum spacing within one layer and between two layers. Distances are
// taken between convex hulls: each polygon's vertex list acts as its hull,
// so a piece inside the notch of a U is at distance 0 from it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "drc/violation.hpp"
#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"
#include "technology/technology.hpp"

namespace vemra {

// The test of one pair; nothing when the pair keeps `min` DBU apart.
// Boxes at least `min` apart on one axis pass at once (gaps in 64 bits).
// Separated closer than min: geometry the gap edge from a's vertex farthest
// along the offset (the last on a tie) to that point plus the offset, both
// rounded; actual the distance. Touching or overlapping: geometry a's first
// vertex ((0, 0) when a has none), actual 0. Required min, deficit
// min − actual. Message "spacing {:.2} DBU on layer {label} (min {min})", or
// with `other` "spacing {:.2} DBU between layer {label} and layer {label}
// (min {min})"; labels are the technology's.
std::optional<Violation> spacing_violation(const Cell& cell, const Technology& tech, LayerId layer,
                                           std::optional<LayerId> other, const DRCRule& rule, const PolygonF64& a,
                                           const PolygonF64& b, uint32_t min);

// Spacing between the pieces of one layer. With two or more gathered
// polygons the layer is validated (a polygon of fewer than 3 vertices or a
// non-finite coordinate stops) and united; every pair i < j of the outer
// rings of the union, in the union's order, is tested. Hole rings are not
// partners: a ring is never measured against its own hole.
std::vector<Violation> check_min_spacing(const Cell& cell, const Technology& tech, LayerId layer, const DRCRule& rule,
                                         uint32_t min);
std::vector<Violation> check_min_spacing(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                         const DRCRule& rule, uint32_t min);

// Spacing from each polygon of `layer` to each polygon of `other`, as
// gathered (neither validated nor united), in the order of the first list,
// then of the second. When both have one layer number the lists are the
// same shapes: a shape is not measured against itself, and each pair of
// distinct shapes once (i < j).
std::vector<Violation> check_min_spacing_cross(const Cell& cell, const Technology& tech, LayerId layer, LayerId other,
                                               const DRCRule& rule, uint32_t min);
std::vector<Violation> check_min_spacing_cross(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                               LayerId other, const DRCRule& rule, uint32_t min);

}  // namespace vemra
