// Union of axis-parallel boxes by a sweep of our own, for the overlay's large
// box clusters. Internal to the geometry kernel.
#pragma once

#include <vector>

#include <polyclipping/clipper.hpp>

namespace vemra {

// The union of the boxes (contours of 4 points with horizontal and vertical
// edges, all turning the same way; boxes without area add nothing), appended
// to `out` as clipper_bridge::flatten_paths lists a result: outer contours
// counter-clockwise, each followed by its holes, then the islands in those.
// Pieces that meet along an edge are always one contour; a contour is cut
// where it touches itself at a point. O(n log n) in boxes plus the size of
// the result; coordinates up to ±2^62.
void unite_boxes(const std::vector<ClipperLib::Path>& boxes, std::vector<ClipperLib::Path>& out);

}  // namespace vemra
