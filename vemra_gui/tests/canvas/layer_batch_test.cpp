// Tiny shapes gathered into pixel runs, against drawing every
// shape by itself, on random layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "viewer/canvas/canvas_drawing.hpp"
#include "viewer/recording_painter.hpp"

namespace vemra {
namespace {

using testing::RecordedRect;
using testing::RecordingPainter;

// The same canvas as the default panel layout of a 1200 × 800 window.
constexpr ScreenRect kCanvas{{200, 0}, {900, 650}};

using Pixels = std::set<std::pair<int, int>>;

// Inserts every pixel of the inclusive ranges, clipped to the canvas. The canvas max is exclusive,
// hence the − 1. An empty range inserts nothing.
void add_cells(Pixels& out, int x0, int x1, int y0, int y1) {
  x0 = std::max(x0, int(kCanvas.min.x)), x1 = std::min(x1, int(kCanvas.max.x) - 1);
  y0 = std::max(y0, int(kCanvas.min.y)), y1 = std::min(y1, int(kCanvas.max.y) - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
}

// The pixels a tiny shape stands for: those whose centres its screen box
// holds, or the one under its middle.
void add_pixels(Pixels& out, ScreenRect r) {
  // Pixel x has its centre at x + 0.5, so the pixels whose centres lie in [min, max] run from
  // ceil(min − 0.5) to floor(max − 0.5). For example, 10.2..11.9 gives pixels 10..11.
  int x0 = int(std::ceil(r.min.x - 0.5f)), x1 = int(std::floor(r.max.x - 0.5f));
  int y0 = int(std::ceil(r.min.y - 0.5f)), y1 = int(std::floor(r.max.y - 0.5f));
  // For a box too thin to hold a centre, such as 10.6..11.2 (range 11..10), the one pixel under
  // the middle is used: floor(10.9) = 10.
  if (x0 > x1) x0 = x1 = int(std::floor((r.min.x + r.max.x) / 2));
  if (y0 > y1) y0 = y1 = int(std::floor((r.min.y + r.max.y) / 2));
  add_cells(out, x0, x1, y0, y1);
}

// The bounding box of the points; the list must not be empty.
ScreenRect extent(const std::vector<ScreenPoint>& pts) {
  ScreenRect r{pts[0], pts[0]};
  for (ScreenPoint p : pts) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return r;
}

// A shape is tiny only when both of its sides are below kTinyShapePixels.
bool tiny(ScreenRect r) {
  return r.width() < kTinyShapePixels && r.height() < kTinyShapePixels;
}

// The shapes that are not tiny, and the pixels that the tiny ones touch.
void split(const std::vector<std::vector<ScreenPoint>>& drawn, std::vector<std::vector<ScreenPoint>>& big,
           Pixels& touched) {
  for (const auto& pts : drawn) {
    if (tiny(extent(pts)))
      add_pixels(touched, extent(pts));
    else
      big.push_back(pts);
  }
}

TEST(LayerBatch, tiny_shapes_cover_the_pixels_their_plain_drawing_touches_and_the_rest_is_unchanged) {
  // A fixed seed makes every run draw the same 30 layouts.
  std::mt19937 rng(1214);
  // Kinds 0..3 get sides of 1..14 DBU and kinds 4..5 get sides of 15..900 DBU. Even kinds become
  // rectangles and odd kinds become five-corner polygons.
  std::uniform_int_distribution<int> pos(-4000, 9000), small(1, 14), large(15, 900), kind(0, 5);
  std::uniform_real_distribution<double> zoom(0.04, 0.3);
  const Rgba colours[] = {{255, 0, 0, 255}, {0, 200, 0, 255}, {20, 40, 255, 255}};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    LayoutViewer v(Design(Technology(), Library("lib")));
    v.viewport.zoom = zoom(rng);
    v.viewport.offset = {400, 300};
    for (uint16_t l = 1; l <= 3; ++l)
      v.layer_styles[{l, 0}] = LayerStyle{"l", colours[l - 1], true, l == 2 ? FillStyle::NoFill : FillStyle::Solid};
    for (int n = 0; n < 3000; ++n) {
      // Shapes go to layers 1, 2 and 3 in turn.
      const LayerId layer{static_cast<uint16_t>(1 + n % 3), 0};
      const int x = pos(rng), y = pos(rng);
      const int k = kind(rng);
      const int w = k < 4 ? small(rng) : large(rng), h = k < 4 ? small(rng) : large(rng);
      if (k % 2 == 0) {
        v.shape_cache.push_back({layer, Shape(Rectangle::make({x, y}, {x + w, y + h}))});
      } else {
        v.shape_cache.push_back(
            {layer, Shape(Polygon::make({{x, y}, {x + w, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h}}))});
      }
    }
    const VisibleWindow window = VisibleWindow::of(v.viewport, kCanvas);
    RecordingPainter fast(kCanvas), plain(kCanvas);
    // The same shapes and window go through both the fast form and the plain form, which draws
    // every shape by itself.
    draw_layer_shapes(v, fast, window);
    draw_layer_shapes_plain(v, plain, window);

    // Runs are whole-pixel rows without outline; everything else is drawn
    // exactly as the plain form draws the shapes that are not tiny.
    Pixels from_runs, from_plain;
    std::vector<RecordedRect> fast_rects, plain_rects;
    for (const RecordedRect& r : fast.rects) {
      // A run is a rectangle with no stroke, covering whole pixels from min up to max − 1 in both
      // axes.
      if (r.stroke.width == 0.0f)
        add_cells(from_runs, int(r.rect.min.x), int(r.rect.max.x) - 1, int(r.rect.min.y), int(r.rect.max.y) - 1);
      else
        fast_rects.push_back(r);
    }
    for (const RecordedRect& r : plain.rects) {
      // Tiny plain rectangles are turned into pixels by the centre rule, the same way the tiny
      // polygons and outlines are below.
      if (tiny(r.rect))
        add_pixels(from_plain, r.rect);
      else
        plain_rects.push_back(r);
    }
    std::vector<std::vector<ScreenPoint>> plain_big_polygons, plain_big_outlines;
    split(plain.convex_polygons, plain_big_polygons, from_plain);
    split(plain.polylines, plain_big_outlines, from_plain);
    // These guards make sure each round actually compares both tiny and non-tiny shapes.
    ASSERT_FALSE(from_plain.empty());
    ASSERT_FALSE(plain_rects.empty());
    EXPECT_EQ(from_runs, from_plain);
    ASSERT_EQ(fast_rects.size(), plain_rects.size());
    for (size_t i = 0; i < fast_rects.size(); ++i) {
      // Non-tiny rectangles must come out in the same order with the same box, fill and stroke.
      EXPECT_EQ(fast_rects[i].rect, plain_rects[i].rect);
      EXPECT_EQ(fast_rects[i].fill, plain_rects[i].fill);
      EXPECT_EQ(fast_rects[i].stroke, plain_rects[i].stroke);
    }
    // Non-tiny polygons and outlines must match the plain form's, in order.
    EXPECT_EQ(fast.convex_polygons, plain_big_polygons);
    EXPECT_EQ(fast.polylines, plain_big_outlines);
  }
}

}  // namespace
}  // namespace vemra
