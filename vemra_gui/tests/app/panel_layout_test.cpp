/*
 * Checks layout_panels, which places a left, a right and a bottom panel around the canvas in a
 * window of the given size, and clamped, which brings each panel size up to its minimum. The cases
 * cover the default sizes, a hidden bottom panel, sizes below their minimums, and a window too
 * small for the panels.
 */
#include "viewer/app/panel_layout.hpp"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(PanelLayout, side_panels_span_the_height_and_the_bottom_panel_lies_between_them) {
  // With the default sizes in a 1200 × 800 window, the left panel is 200 wide, the right panel 300
  // wide from x 900, and the bottom panel 150 high from y 650. That leaves a 700 × 650 canvas.
  PanelRects r = layout_panels(1200, 800, PanelSizes{}, true);
  EXPECT_EQ(r.left, (ScreenRect{{0, 0}, {200, 800}}));
  EXPECT_EQ(r.right, (ScreenRect{{900, 0}, {1200, 800}}));
  EXPECT_EQ(r.bottom, (ScreenRect{{200, 650}, {900, 800}}));
  EXPECT_EQ(r.canvas, (ScreenRect{{200, 0}, {900, 650}}));
}

TEST(PanelLayout, without_the_bottom_panel_the_canvas_takes_its_height) {
  PanelRects r = layout_panels(1200, 800, PanelSizes{}, false);
  EXPECT_EQ(r.canvas, (ScreenRect{{200, 0}, {900, 800}}));
  EXPECT_EQ(r.bottom.height(), 0.0f);
}

TEST(PanelLayout, sizes_are_raised_to_their_minimums_and_cut_to_the_space_left) {
  PanelRects r = layout_panels(1200, 800, PanelSizes{10, 10, 1}, true);
  EXPECT_EQ(r.left.width(), 96.0f);
  EXPECT_EQ(r.right.width(), 96.0f);
  EXPECT_EQ(r.bottom.height(), 20.0f);
  // A window narrower than the two side panels: the earlier panel wins and
  // nothing is inverted.
  r = layout_panels(150, 100, PanelSizes{}, true);
  // The 150 px window gives all its width to the left panel and none to the right. The default 150
  // px bottom panel is cut to the 100 px height, so the canvas has no height left.
  EXPECT_EQ(r.left.width(), 150.0f);
  EXPECT_EQ(r.right.width(), 0.0f);
  EXPECT_EQ(r.canvas.width(), 0.0f);
  EXPECT_EQ(r.bottom.height(), 100.0f);
  EXPECT_EQ(r.canvas.height(), 0.0f);
  // clamped takes no window size, so it raises a negative width to 96 but keeps a width of 500.
  EXPECT_EQ(clamped(PanelSizes{-5, 500, 0}).left_width, 96.0f);
  EXPECT_EQ(clamped(PanelSizes{-5, 500, 0}).right_width, 500.0f);
}

}  // namespace
}  // namespace vemra
