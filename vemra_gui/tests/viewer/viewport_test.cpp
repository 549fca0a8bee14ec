/*
 * Checks the mapping between world coordinates and screen points. It covers the default zoom and
 * offset, the flipped y axis, how screen_to_world truncates and saturates, and zooming about the
 * pointer. Zooming is expected to be clamped between a lower and an upper limit.
 */
#include "viewer/viewport/viewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemra {
namespace {

TEST(Viewport, default_maps_world_origin_to_offset_with_y_up) {
  const Viewport view;
  EXPECT_EQ(view.zoom, 0.1);
  EXPECT_EQ(view.canvas_size, (ScreenSize{800, 600}));
  EXPECT_EQ(view.world_to_screen(Vertex{0, 0}), (ScreenPoint{400, 300}));
  // At zoom 0.1, world (10, 10) moves 1 px right and 1 px up from (400, 300); screen y grows
  // downward, so y becomes 299.
  EXPECT_EQ(view.world_to_screen(Vertex{10, 10}), (ScreenPoint{401, 299}));
  EXPECT_EQ(view.screen_to_world(ScreenPoint{401, 299}), (Vertex{10, 10}));
}

TEST(Viewport, screen_to_world_truncates_toward_zero_and_saturates) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  Viewport view;
  view.zoom = 0.0001;
  // At zoom 0.0001, 1e6 px is 1e10 DBU, beyond the int32 range, so each coordinate clamps to the
  // int32 limit. Moving down on screen is negative world y.
  EXPECT_EQ(view.screen_to_world({400.0f + 1e6f, 300.0f + 1e6f}), (Vertex{2147483647, -2147483648}));
  EXPECT_EQ(view.screen_to_world({400.0f - 1e6f, 300.0f - 1e6f}), (Vertex{-2147483648, 2147483647}));
  // NaN input yields the origin rather than an undefined conversion.
  EXPECT_EQ(view.screen_to_world({nan, nan}), (Vertex{0, 0}));

  view.zoom = 1.0;
  // At zoom 1, 399.5 maps to world -0.5 and truncates toward zero to 0. Likewise 398.5 gives -1.5,
  // which truncates to -1.
  EXPECT_EQ(view.screen_to_world({399.5f, 300.5f}), (Vertex{0, 0}));
  EXPECT_EQ(view.screen_to_world({398.5f, 301.5f}), (Vertex{-1, -1}));
}

TEST(Viewport, wheel_zooms_about_the_pointer_within_limits) {
  struct Case {
    double zoom;
    float scroll;
    double expected;
  };
  // The factor is a 32-bit float, so 1.12 is not exactly 1.12.
  const Case cases[] = {
      {0.1, 120.0f, 0.112},    {0.1, -120.0f, 0.088},  {0.1, -1000.0f, 0.0001},
      {0.1, -5000.0f, 0.0001}, {500.0, 120.0f, 500.0}, {400.0, 1000.0f, 500.0},
  };
  // From 0.1, a scroll of 120 gives 0.112 and -120 gives 0.088. Large negative scrolls stop at
  // 0.0001, and zooms that would pass 500 stop at 500.
  for (const Case& c : cases) {
    Viewport view;
    view.zoom = c.zoom;
    view.offset = {123.0f, 456.0f};
    const ScreenPoint pointer{250.0f, 175.0f};
    // The world point under the pointer is taken before zooming, to show that zoom_about shifts
    // the offset to keep it fixed.
    const Vertex under_before = view.screen_to_world(pointer);
    view.zoom_about(pointer, c.scroll);
    EXPECT_NEAR(view.zoom, c.expected, 1e-6) << c.zoom << " scrolled by " << c.scroll;
    EXPECT_GE(view.zoom, Viewport::kMinZoom);
    // The world point under the pointer stays there (to a DBU's rounding).
    const Vertex under_after = view.screen_to_world(pointer);
    EXPECT_NEAR(under_after.x, under_before.x, 1) << c.zoom << " scrolled by " << c.scroll;
    EXPECT_NEAR(under_after.y, under_before.y, 1) << c.zoom << " scrolled by " << c.scroll;
  }
}

TEST(Viewport, no_scroll_changes_nothing) {
  Viewport view;
  // A zero scroll must leave both zoom and offset at their defaults.
  view.zoom_about({10, 10}, 0.0f);
  EXPECT_EQ(view.zoom, 0.1);
  EXPECT_EQ(view.offset, (ScreenPoint{400, 300}));
}

}  // namespace
}  // namespace vemra
