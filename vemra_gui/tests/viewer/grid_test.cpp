/*
 * Checks grid_step, grid_label and Viewport::draw_grid through a RecordingPainter that keeps every
 * line and text drawn. The step is chosen from powers of ten of length so that lines stay at least
 * 50 px apart. draw_grid strokes these lines across a canvas that starts at x = 200, with thicker
 * axes and the step label in the corner.
 */
#include "viewer/viewport/grid.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "viewer/recording_painter.hpp"
#include "viewer/viewport/viewport.hpp"

namespace vemra {
namespace {

using testing::RecordingPainter;

constexpr ScreenRect kCanvas{{200, 0}, {1000, 600}};

TEST(Grid, step_is_the_first_decade_at_least_fifty_pixels_apart) {
  struct Case {
    double zoom;
    const char* label;
    double spacing_px;
  };
  // With 1000 DBU per µm and zoom in px per DBU, 1 µm at zoom 0.1 is 100 px. Zoom 0.05 gives
  // exactly 50 px, which is still accepted. Zoom 0.049 gives 49 px, so the next step, 10 µm, is
  // used at 490 px.
  const Case cases[] = {
      {0.1, "Grid: 1 µm", 100.0},    {10.0, "Grid: 10 nm", 100.0}, {0.0001, "Grid: 1000 µm", 100.0},
      {1.0, "Grid: 100 nm", 100.0},  {500.0, "Grid: 1 nm", 500.0}, {0.05, "Grid: 1 µm", 50.0},
      {0.049, "Grid: 10 µm", 490.0},
  };
  for (const Case& c : cases) {
    const GridStep step = grid_step(c.zoom, 1000.0);
    EXPECT_EQ(grid_label(step), c.label) << "zoom " << c.zoom;
    EXPECT_NEAR(step.spacing_px, c.spacing_px, 1e-9) << "zoom " << c.zoom;
  }
}

TEST(Grid, draws_lines_across_the_canvas_with_the_axes_thicker_and_the_label) {
  Viewport view;  // zoom 0.1: one line every 100 px, the origin at (400, 300)
  RecordingPainter painter(kCanvas);
  view.draw_grid(painter, kCanvas, 1000.0);

  int axes = 0;
  std::vector<float> xs;
  for (const auto& line : painter.lines) {
    const bool vertical = line.a.x == line.b.x;
    const float at = vertical ? line.a.x : line.a.y;
    const bool axis = vertical ? at == 400.0f : at == 300.0f;
    if (axis) {
      ++axes;
      EXPECT_EQ(line.stroke, (Stroke{2.0f, Rgba{80, 80, 80, 255}}));
    } else {
      EXPECT_EQ(line.stroke, (Stroke{1.0f, Rgba{40, 40, 40, 255}}));
    }
    // At zoom 0.1 with 1 µm steps, each line lies on a multiple of 100 px.
    EXPECT_EQ(std::fmod(at, 100.0f), 0.0f);
    if (vertical) {
      xs.push_back(at);
      EXPECT_EQ(line.a.y, kCanvas.min.y);
      EXPECT_EQ(line.b.y, kCanvas.max.y);
    }
  }
  EXPECT_EQ(axes, 2);
  // Both ends included: every line through the canvas, edges too.
  EXPECT_EQ(xs, (std::vector<float>{200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  ASSERT_EQ(painter.texts.size(), 1u);
  EXPECT_EQ(painter.texts[0].text, "Grid: 1 µm");
  // The label sits 10 px in from the canvas corner (200, 0).
  EXPECT_EQ(painter.texts[0].pos, (ScreenPoint{210, 10}));
  EXPECT_EQ(painter.texts[0].anchor, TextAnchor::LeftTop);
  EXPECT_EQ(painter.texts[0].family, FontFamily::Monospace);
  EXPECT_EQ(painter.texts[0].size, 12.0f);
}

TEST(Grid, zero_units_per_micron_draws_no_line_and_no_label) {
  Viewport view;
  RecordingPainter painter(kCanvas);
  view.draw_grid(painter, kCanvas, 0.0);
  EXPECT_TRUE(painter.lines.empty());
  EXPECT_TRUE(painter.texts.empty());
  // With no units per micron the step spacing is NaN, and nothing is drawn.
  EXPECT_TRUE(std::isnan(grid_step(0.1, 0.0).spacing_px));
}

TEST(Grid, far_offset_draws_only_the_lines_in_the_canvas) {
  Viewport view;
  view.zoom = 500.0;
  view.offset = {-1e9f, 3e9f};
  RecordingPainter painter(kCanvas);
  view.draw_grid(painter, kCanvas, 1000.0);
  EXPECT_FALSE(painter.lines.empty());
  // At zoom 500 with 1 nm steps the lines are 500 px apart. (800 + 600) / 500 is 2 in integer
  // division, and 4 more lines are allowed as margin.
  EXPECT_LE(painter.lines.size(), 4u + (800 + 600) / 500);
  for (const auto& line : painter.lines) {
    // Each line starts within 500 px of the canvas, so the far offset yields no lines spread over
    // the whole range.
    EXPECT_TRUE(kCanvas.grown(500).contains(line.a)) << line.a.x << "," << line.a.y;
  }
}

}  // namespace
}  // namespace vemra
