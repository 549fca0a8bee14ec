// Removal of protruding half-square triangles from a block list.
#pragma once

#include <cstdint>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "legalize/quadtree.hpp"

namespace vemra {

// Removes every triangle (block of exactly 3 vertices) of which at least two
// axis-aligned edges are shared with no other block. Edges are compared by
// their end points rounded to grid units (grid_size in DBU), in either
// direction, so a leg lying along a longer edge of a bigger square is not
// shared. Tips are removed from the back by moving the last block into their
// place, so the order of the remaining blocks changes. Squares are never
// removed; an empty list is left alone. `skip_far` false rounds every edge
// of every block, even those far from any triangle: the same result, the
// straightforward way.
void filter_tip_triangles(std::vector<PolygonF64>& blocks, uint32_t grid_size, bool skip_far = true);
// The same over the quadtree's pieces (piece_corners), with the same
// removals in the same order.
void filter_tip_pieces(std::vector<QuadPiece>& pieces, uint32_t grid_size);

}  // namespace vemra
