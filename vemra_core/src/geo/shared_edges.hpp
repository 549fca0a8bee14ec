// Loops of an overlay result that meet along a stretch of edge. The overlay
// library sometimes leaves two pieces of one region apart where a piece sits
// on a horizontal edge that other contours cross elsewhere; a second run over
// its own result joins them. Internal to the geometry kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <utility>
#include <vector>

namespace vemra::clipper_bridge {

// Pairs (i, j), i <= j, of loops numbered in `loops` (only loops[from..] are
// read) with edges on one line that overlap in a stretch of positive length,
// whichever way they run; i == j for a loop that runs along itself. Each
// edge that overlaps an edge listed before it on its line (by the lower end)
// gives one pair, with the one of those that reaches furthest. Meeting at a
// point is not sharing. Exact for coordinates within ±2^62; O(n log n) in
// edges.
std::vector<std::pair<uint32_t, uint32_t>> shared_edge_pairs(const std::vector<ClipperLib::Path>& loops,
                                                             size_t from = 0);

// Appends the union of the loops to `out`, listed as flatten_paths lists a
// result.
using UniteLoops = void (*)(ClipperLib::Paths loops, std::vector<ClipperLib::Path>& out);

// loops[from..], an overlay result listed as flatten_paths lists one (outer
// loops counter-clockwise, each followed by its holes), with every group of
// regions (an outer loop and its holes) linked by shared stretches of edge
// united again by `unite`; the result is then listed anew. Repeated, a few
// rounds at most, while any stretch is still shared. Without a shared
// stretch, nothing changes and nothing is copied.
void join_shared_edges(std::vector<ClipperLib::Path>& loops, size_t from, UniteLoops unite);

}  // namespace vemra::clipper_bridge
