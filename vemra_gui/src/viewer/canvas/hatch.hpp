// The hatch of a rectangle: parallel lines every 250 DBU on world lines
// y = 250n, x = 250n, x + y = 250n or x - y = 250n, so that the pattern stays
// fixed to the layout while panning and zooming and neighbouring rectangles'
// hatches line up.
#pragma once

#include <vector>

#include "viewer/painter.hpp"

namespace vemra {

struct HatchSegment {
  ScreenPoint a;
  ScreenPoint b;

  friend bool operator==(const HatchSegment&, const HatchSegment&) = default;
};

// Distance between neighbouring hatch lines in world units.
inline constexpr float kHatchPitchDbu = 250.0f;
// Below this on-screen spacing (pixels) no hatch is drawn.
inline constexpr float kMinHatchSpacingPx = 2.0f;

// The segments of `fill`'s hatch inside the screen rectangle `area` (min is
// the top-left corner) for a view with world origin at `offset` and `zoom`
// pixels per DBU, in line order (index k ascending). Empty for Solid and
// NoFill, below 2 px spacing, or when `area` is empty. Computed in 32-bit
// floats; line indices saturate to the 32-bit range. A diagonal that only
// touches a corner of `area` gives a zero-length segment.
//
// Callers pass the shape's screen rectangle already intersected with the
// canvas: the formulas place lines by world position, not relative to
// `area`, so clipping first yields the same lines inside the canvas while
// the count stays bounded by the canvas size at any zoom.
std::vector<HatchSegment> hatch_segments(FillStyle fill, ScreenRect area, ScreenPoint offset, double zoom);

// `a` ∩ `b`; its max lies below its min on some axis when they are disjoint.
ScreenRect intersect(ScreenRect a, ScreenRect b);

}  // namespace vemra
