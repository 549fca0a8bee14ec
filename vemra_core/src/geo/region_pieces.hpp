// Regions kept as pieces without holes. Compaction leaves a hole as a
// clockwise polygon beside its outer contour, but a test of one member at a
// time sees every polygon as filled; cutting each holed region into pieces
// lets such tests see the holes.
#pragma once

#include <vector>

#include "geo/boundary.hpp"

namespace vemra {

// Whether the polygon turns clockwise (negative signed area, exact).
bool is_clockwise(const Polygon& polygon);

// For each member: whether it belongs to a region with holes, i.e. it is a
// rectangle or polygon whose box meets the box of a clockwise polygon member
// (a hole lies inside its outer contour's box). All false when no member is
// a clockwise polygon; all rectangles and polygons when there are many.
std::vector<char> members_around_holes(const Boundary& boundary);

// Replaces the members around holes by the region they enclose under the
// non-zero rule, cut into pieces without holes (vertical or horizontal cuts
// through the holes; pieces may share edges along a cut). A lone clockwise
// member becomes the solid it encloses. A hole less than 2 DBU wide and high
// cannot be cut through on the grid and is filled. Other members stay as they
// are; the box is recomputed.
void split_holes(Boundary& boundary);

// Boundary::merge, then split_holes.
void merge_as_pieces(Boundary& region, const Boundary& add);

// Adds `add` to the region with the point set of merge_as_pieces, but unites
// the new members only with the members that touch them (directly or through
// each other), found through the index, which is brought up to date first
// when it does not describe the region. Members the new ones do not reach
// stay as they are; the box is widened, never recomputed. Stops as
// compaction does on a polygon of fewer than 3 vertices, with the region's
// members left as they were (the index is then rebuilt on its next use).
void merge_indexed(Boundary& region, RegionIndex& index, const Boundary& add);

}  // namespace vemra
