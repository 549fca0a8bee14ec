// Edge angles: every edge of a layer must run at a multiple of the rule's angle.
#pragma once

#include <vector>

#include "drc/violation.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"

namespace vemra {

// The multiple m (degrees) is the rule's Angle multiple; a rule of another
// kind finds nothing. Edges in gathering order: polygons and rectangles
// include their closing edge, a path's open centre line gives its n − 1
// segments only. Zero-length edges pass. An edge whose direction angle
// (degrees in [0, 360)) is more than 0.01° from a multiple of m, or whose
// deviation is NaN (m = 0), is one violation: geometry the edge, actual the
// angle, required 0, deficit the deviation, message
// "Edge (x0,y0)→(x1,y1) has angle {:.2}° (deviation {:.4}° from {m}° multiple)".
std::vector<Violation> check_angles(const Cell& cell, LayerId layer, const DRCRule& rule);

}  // namespace vemra
