// Whether a contour runs back over itself: a zero-width slit or hair, the cut
// line that joins a hole to its outer contour, a spike whose tip returns along
// its way. Internal to the geometry kernel.
#pragma once

#include <polyclipping/clipper.hpp>

namespace vemra::clipper_bridge {

// Whether two edges of the closed contour lie on one line, overlap in a
// stretch of positive length and point opposite ways. Edges that only meet at
// a point, or overlap running the same way (a contour traced twice over), do
// not count; zero-length edges are skipped. Exact for coordinates within
// ±2^62; O(n log n) in edges, and linear but for the edges on lines that
// the contour runs both ways.
bool runs_back_along_itself(const ClipperLib::Path& path);

}  // namespace vemra::clipper_bridge
