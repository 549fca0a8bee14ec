// Polygons with holes as single rings: each hole joined to the outer ring by
// a zero-width cut (a keyhole), as GDSII boundaries carry them.
#pragma once

#include <vector>

#include "geo/vertex.hpp"

namespace vemra {

// One ring that encloses what `outer` encloses minus the holes. The outer
// ring turns counter-clockwise and each hole clockwise; holes lie inside the
// outer ring and do not cross it or each other (they may touch at points).
// Each hole is joined by a cut from one of its vertices to a vertex that it
// sees (hole vertex, hole ring, the same hole vertex, then back to the outer
// vertex), so both cut points appear twice. No holes: `outer` unchanged.
// Stops when no cut can be found, which only crossing input can cause.
std::vector<Vertex> join_holes(std::vector<Vertex> outer, const std::vector<std::vector<Vertex>>& holes);

}  // namespace vemra
