// Where the four panels of a frame go. The toolkit has no docked panels, so
// the rectangles are computed here, in frame order: a panel placed earlier
// takes its space first.
#pragma once

#include "viewer/painter.hpp"

namespace vemra {

// Sizes the user chose by dragging the splitters; they persist across frames.
struct PanelSizes {
  float left_width = 200.0f;
  float right_width = 300.0f;
  float bottom_height = 150.0f;
};

inline constexpr float kMinSidePanelWidth = 96.0f;
inline constexpr float kMinBottomPanelHeight = 20.0f;

struct PanelRects {
  ScreenRect left;
  ScreenRect right;
  ScreenRect bottom;  // zero-sized when the bottom panel is not shown
  ScreenRect canvas;
};

// The side panels span the window height, the bottom panel lies between them
// and the canvas takes the rest. Each size is first raised to its minimum,
// then cut to the space that the panels before it left; so in a very small
// window the canvas (and then the right and bottom panels) can be empty, but
// no rectangle is ever inverted.
PanelRects layout_panels(float window_width, float window_height, const PanelSizes& sizes, bool show_bottom);

// Clamps `sizes` to their minimums (a splitter drag cannot go below them).
PanelSizes clamped(PanelSizes sizes);

}  // namespace vemra
