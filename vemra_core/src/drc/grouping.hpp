// Grouping of regions that overlap, directly or through a chain.
#pragma once

#include <cstddef>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// Indices into one list of polygons; ascending inside a group.
using IndexGroups = std::vector<std::vector<size_t>>;

// Groups of polygons that share area (polygons_overlap_f64), closed
// transitively; every index is in exactly one group. Which indices go
// together is fixed; the order of the groups comes from a randomly seeded
// hash map and is not. Empty input: no group. Quadratic in the count, with
// a box test before each overlay.
IndexGroups group_by_overlap(const std::vector<PolygonF64>& polygons);

// Absolute shoelace area, closing term included; 0 without vertices.
double shoelace_area(const PolygonF64& polygon);

// One representative per group, in group order: the member of largest area,
// the earlier member on ties (a NaN area never wins). An empty group stops
// the operation with the internal-invariant diagnostic "group_by_overlap
// produced an empty group".
std::vector<size_t> select_largest_per_group(const std::vector<PolygonF64>& polygons, const IndexGroups& groups);

}  // namespace vemra
