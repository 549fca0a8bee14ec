/*
 * Computes the four panel rectangles from the window size. Sizes are first raised to their
 * minimums. Then the left panel, the right panel and the bottom panel each take what the earlier
 * ones left, and the canvas gets the rest.
 */
#include "viewer/app/panel_layout.hpp"

#include <algorithm>

namespace vemra {
namespace {

// NaN takes the minimum.
float at_least(float v, float min) {
  return v >= min ? v : min;
}

}  // namespace

PanelSizes clamped(PanelSizes sizes) {
  sizes.left_width = at_least(sizes.left_width, kMinSidePanelWidth);
  sizes.right_width = at_least(sizes.right_width, kMinSidePanelWidth);
  sizes.bottom_height = at_least(sizes.bottom_height, kMinBottomPanelHeight);
  return sizes;
}

PanelRects layout_panels(float window_width, float window_height, const PanelSizes& sizes, bool show_bottom) {
  // A negative window size counts as zero.
  const float w = std::max(window_width, 0.0f);
  const float h = std::max(window_height, 0.0f);
  const PanelSizes s = clamped(sizes);
  const float left = std::min(s.left_width, w);
  // Example: a window 250 wide with left 200 and right 300 gives right 50, and the canvas is 0
  // wide.
  const float right = std::min(s.right_width, w - left);
  const float bottom = show_bottom ? std::min(s.bottom_height, h) : 0.0f;
  PanelRects r;
  r.left = {{0.0f, 0.0f}, {left, h}};
  r.right = {{w - right, 0.0f}, {w, h}};
  r.bottom = {{left, h - bottom}, {w - right, h}};
  r.canvas = {{left, 0.0f}, {w - right, h - bottom}};
  return r;
}

}  // namespace vemra
