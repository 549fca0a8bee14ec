// Shapes under a pixel gathered into pixel runs, against drawing every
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

constexpr ScreenRect kCanvas{{200, 0}, {900, 650}};

using Pixels = std::set<std::pair<int, int>>;

void add_pixels(Pixels& out, ScreenRect r) {
  const int x0 = std::max(int(std::floor(r.min.x)), int(kCanvas.min.x));
  const int x1 = std::min(int(std::floor(r.max.x)), int(kCanvas.max.x) - 1);
  const int y0 = std::max(int(std::floor(r.min.y)), int(kCanvas.min.y));
  const int y1 = std::min(int(std::floor(r.max.y)), int(kCanvas.max.y) - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
}

ScreenRect extent(const std::vector<ScreenPoint>& pts) {
  ScreenRect r{pts[0], pts[0]};
  for (ScreenPoint p : pts) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return r;
}

bool under_a_pixel(ScreenRect r) {
  return r.width() < 1.0f && r.height() < 1.0f;
}

// The shapes of a pixel or more, and the pixels that the smaller ones touch.
void split(const std::vector<std::vector<ScreenPoint>>& drawn, std::vector<std::vector<ScreenPoint>>& big, Pixels& tiny) {
  for (const auto& pts : drawn) {
    if (under_a_pixel(extent(pts)))
      add_pixels(tiny, extent(pts));
    else
      big.push_back(pts);
  }
}

TEST(LayerBatch, tiny_shapes_cover_the_pixels_their_plain_drawing_touches_and_the_rest_is_unchanged) {
  std::mt19937 rng(1214);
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
    draw_layer_shapes(v, fast, window);
    draw_layer_shapes_plain(v, plain, window);

    // Runs are whole-pixel rows without outline; everything else is drawn
    // exactly as the plain form draws the shapes of a pixel or more.
    Pixels from_runs, from_plain;
    std::vector<RecordedRect> fast_rects, plain_rects;
    for (const RecordedRect& r : fast.rects) {
      if (r.stroke.width == 0.0f)
        add_pixels(from_runs, {{r.rect.min.x, r.rect.min.y}, {r.rect.max.x - 0.5f, r.rect.max.y - 0.5f}});
      else
        fast_rects.push_back(r);
    }
    for (const RecordedRect& r : plain.rects) {
      if (under_a_pixel(r.rect))
        add_pixels(from_plain, r.rect);
      else
        plain_rects.push_back(r);
    }
    std::vector<std::vector<ScreenPoint>> plain_big_polygons, plain_big_outlines;
    split(plain.convex_polygons, plain_big_polygons, from_plain);
    split(plain.polylines, plain_big_outlines, from_plain);
    ASSERT_FALSE(from_plain.empty());
    ASSERT_FALSE(plain_rects.empty());
    EXPECT_EQ(from_runs, from_plain);
    ASSERT_EQ(fast_rects.size(), plain_rects.size());
    for (size_t i = 0; i < fast_rects.size(); ++i) {
      EXPECT_EQ(fast_rects[i].rect, plain_rects[i].rect);
      EXPECT_EQ(fast_rects[i].fill, plain_rects[i].fill);
      EXPECT_EQ(fast_rects[i].stroke, plain_rects[i].stroke);
    }
    EXPECT_EQ(fast.convex_polygons, plain_big_polygons);
    EXPECT_EQ(fast.polylines, plain_big_outlines);
  }
}

}  // namespace
}  // namespace vemra
