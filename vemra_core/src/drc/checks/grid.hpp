// Grid alignment: every stored vertex of a layer must lie on the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "drc/violation.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"

namespace vemra {

// One violation per off-grid vertex, lists and vertices in gathering order
// (a repeated vertex is reported again); paths are tested on their centre
// line. A coordinate is on the grid when it is a whole multiple of `grid`
// DBU (remainders taken in 64 bits on the grid's unsigned value, so grids of
// 2^31 and more mean what they say). Grid 0 constrains nothing: no
// violations. Actual 0, required the grid, deficit 1; message
// "Vertex (x,y) is not on grid {grid} DBU". `layer` locates the violations
// and its number selects the shapes.
std::vector<Violation> check_grid_alignment(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t grid);

}  // namespace vemra
