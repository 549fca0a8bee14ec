// Union and difference of contours with only horizontal and vertical edges
// by a sweep of our own, for the overlay's large clusters of such contours.
// Internal to the geometry kernel.
#pragma once

#include <cstddef>
#include <polyclipping/clipper.hpp>
#include <vector>

namespace vemra {

// The non-zero union of contours whose edges are all horizontal or vertical
// (boxes, rectilinear polygons), turning either way and crossing themselves
// or not, appended to `out` as clipper_bridge::flatten_paths lists a result:
// outer contours counter-clockwise, each followed by its holes, then the
// islands in those. Pieces that meet along an edge are always one contour; a
// contour is cut where it touches itself at a point. O(n log n) in edges plus
// the size of the result; coordinates up to ±2^62. False, with `out`
// untouched, for a contour with any other edge, which the library's run must
// take. `each_step`: the sweep adds every edge on its own instead of the net
// change at each x, the straightforward way, with the same result (for tests).
bool unite_rectilinear(const std::vector<ClipperLib::Path>& contours, std::vector<ClipperLib::Path>& out,
                       bool each_step = false);
// The same for contours stored back to back, which spares an allocation per
// contour: contour k is points[ends[k - 1], ends[k]), the first from 0. The
// caller has found every edge horizontal or vertical: they are not looked
// at again, and any other edge would be taken as absent.
void unite_rectilinear_packed(const ClipperLib::Path& points, const std::vector<size_t>& ends,
                              std::vector<ClipperLib::Path>& out);

// subject − clip, each under the non-zero rule, listed the same way, from
// three such sweeps (each side united, then the two together). False, with
// `out` untouched, for a contour of either side with an edge neither
// horizontal nor vertical.
bool subtract_rectilinear(const std::vector<ClipperLib::Path>& subject, const std::vector<ClipperLib::Path>& clip,
                          std::vector<ClipperLib::Path>& out, bool each_step = false);
// The same for contours of each side stored back to back.
bool subtract_rectilinear_packed(const ClipperLib::Path& subject_points, const std::vector<size_t>& subject_ends,
                                 const ClipperLib::Path& clip_points, const std::vector<size_t>& clip_ends,
                                 std::vector<ClipperLib::Path>& out);

}  // namespace vemra
