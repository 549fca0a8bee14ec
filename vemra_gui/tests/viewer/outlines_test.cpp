/*
 * Checks, through what a RecordingPainter keeps, the dashed outlines the viewer draws for polygons
 * and boundaries and the marked box it draws around a cell. Dash patterns restart at each edge,
 * and a label goes at the top left of a box with a size taken from its height. The cell box adds
 * an origin marker and a rimmed name, and both sizes are clamped. Viewports are set by hand so
 * that screen positions can be checked exactly: world y grows upward, so screen y is offset.y
 * minus y × zoom.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/layout_viewer.hpp"
#include "viewer/recording_painter.hpp"
#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::RecordingPainter;
using testing::viewer_with_shapes;

// Every outline here is drawn in this colour, so stroke and label checks can compare against it.
constexpr Rgba kRed{255, 0, 0, 255};

// Dash lengths of the recorded lines, in drawing order.
std::vector<float> dash_lengths(const RecordingPainter& painter) {
  std::vector<float> out;
  for (const auto& l : painter.lines) out.push_back(std::hypot(l.b.x - l.a.x, l.b.y - l.a.y));
  return out;
}

TEST(DashedOutline, every_edge_closing_one_included_with_its_own_pattern) {
  LayoutViewer viewer = viewer_with_shapes({});
  viewer.viewport.zoom = 1.0;
  viewer.viewport.offset = {100, 500};
  RecordingPainter painter;
  // A 100 x 1 px box: two 100-px edges of six dashes, two 1-px edges of one.
  viewer.draw_polygon_dashed(painter, Polygon::make({{0, 0}, {100, 0}, {100, 1}, {0, 1}}), kRed, false, std::nullopt);
  // With dash 12 and gap 6, dashes start at 0, 18, …, 90, and the last is cut to 10 by the end of
  // the edge. Each 1-px edge gets one 1-px dash. The order is bottom, right, top, left, so the
  // closing left edge is drawn too.
  const std::vector<float> hundred{12, 12, 12, 12, 12, 10};
  std::vector<float> expected = hundred;
  expected.push_back(1);
  expected.insert(expected.end(), hundred.begin(), hundred.end());
  expected.push_back(1);
  EXPECT_EQ(dash_lengths(painter), expected);
  EXPECT_EQ(painter.lines[0].a, (ScreenPoint{100, 500}));
  // Offset (100, 500) maps the origin to (100, 500), and the second dash starts 18 px further on.
  EXPECT_EQ(painter.lines[1].a, (ScreenPoint{118, 500}));
  EXPECT_EQ(painter.lines[0].stroke, (Stroke{3.0f, kRed}));

  RecordingPainter enclosure;
  viewer.draw_polygon_dashed(enclosure, Polygon::make({{0, 0}, {10, 0}, {10, 10}}), kRed, true, std::nullopt);
  // Enclosure outlines use a 2-px stroke with dash 2.5 and gap 4, so the next dash starts at 100 +
  // 6.5.
  EXPECT_EQ(enclosure.lines[0].stroke, (Stroke{2.0f, kRed}));
  EXPECT_FLOAT_EQ(dash_lengths(enclosure)[0], 2.5f);
  EXPECT_EQ(enclosure.lines[1].a, (ScreenPoint{106.5f, 500}));

  RecordingPainter nothing;
  viewer.draw_polygon_dashed(nothing, Polygon::make({{0, 0}}), kRed, false, "label");
  // A single vertex, or three equal vertices, draws no dash and no label, even when a label is
  // given.
  viewer.draw_polygon_dashed(nothing, Polygon::make({{0, 0}, {0, 0}, {0, 0}}), kRed, false, std::nullopt);
  EXPECT_TRUE(nothing.lines.empty());
  EXPECT_TRUE(nothing.texts.empty());
}

TEST(DashedOutline, label_size_follows_the_box_height_and_is_left_out_below_seven_pixels) {
  struct Case {
    int32_t height;
    float size;  // 0: no label
  };
  // Each case fits 0.04 × height in px. 150 gives 6, which is below 7, so there is no label. 175
  // gives 7, and 1000 and 100000 stop at 14.
  const Case cases[] = {{150, 0}, {175, 7}, {1000, 14}, {100000, 14}};
  for (const Case& c : cases) {
    LayoutViewer viewer = viewer_with_shapes({});
    viewer.viewport.zoom = 1.0;
    viewer.viewport.offset = {0, 600};
    RecordingPainter painter;
    viewer.draw_polygon_dashed(painter, Polygon::make({{10, 0}, {20, 0}, {20, c.height}, {10, c.height}}), kRed, false,
                               "M2");
    if (c.size == 0) {
      EXPECT_TRUE(painter.texts.empty()) << c.height;
      continue;
    }
    ASSERT_EQ(painter.texts.size(), 1u) << c.height;
    EXPECT_FLOAT_EQ(painter.texts[0].size, c.size);
    EXPECT_EQ(painter.texts[0].text, "M2");
    EXPECT_EQ(painter.texts[0].color, kRed);
    EXPECT_EQ(painter.texts[0].anchor, TextAnchor::LeftBottom);
    // The label sits 2 px right of the left edge x = 10 and 1 px above the top, at screen y 600 −
    // height.
    EXPECT_EQ(painter.texts[0].pos, (ScreenPoint{12, 600.0f - c.height - 1}));
  }
}

TEST(DashedOutline, huge_edge_at_maximum_zoom_draws_only_the_visible_dashes) {
  // A 10^6 µm square at 500 px per DBU: its edges are 5e11 px long.
  LayoutViewer viewer = viewer_with_shapes({});
  viewer.viewport.zoom = 500.0;
  viewer.viewport.offset = {400, 300};
  RecordingPainter painter;
  // The square spans 1e9 DBU, which is 5e11 px at zoom 500. Offset (400, 300) puts its bottom edge
  // on screen y 300 and the other edges far off the canvas.
  const int32_t half = 500'000'000;
  viewer.draw_polygon_dashed(painter, Polygon::make({{-half, 0}, {half, 0}, {half, 2 * half}, {-half, 2 * half}}), kRed,
                             true, std::nullopt);
  // Only the bottom edge crosses the 800-px canvas: about 800 / 6.5 dashes.
  EXPECT_GE(painter.lines.size(), 120u);
  EXPECT_LE(painter.lines.size(), 130u);
  // Each dash lies on that edge and within 2 px of the canvas width.
  for (const auto& l : painter.lines) {
    EXPECT_EQ(l.a.y, 300.0f);
    EXPECT_GE(l.b.x, -2.0f);
    EXPECT_LE(l.a.x, 802.0f);
  }
}

TEST(BoundaryDashed, paths_left_out_and_the_label_goes_with_the_last_largest_box) {
  LayoutViewer viewer = viewer_with_shapes({});
  viewer.viewport.zoom = 1.0;
  viewer.viewport.offset = {0, 600};
  RecordingPainter painter;
  const std::vector<Shape> shapes{
      Rectangle::make({0, 0}, {200, 200}), Path::make({{0, 0}, {500, 500}}, 1000, EndStyle::Butt),
      Polygon::make({{300, 0}, {500, 0}, {500, 200}, {300, 200}}), Rectangle::make({600, 0}, {610, 10})};
  // The rectangle and the polygon are both 200 × 200. The polygon comes later, so it gets the
  // label at (300 + 2, 600 − 200 − 1). The path has no outline, so the polygon is index 1 among
  // the outlines.
  viewer.draw_boundary_dashed(painter, shapes, kRed, false, "poly");
  ASSERT_EQ(painter.texts.size(), 1u);
  EXPECT_EQ(painter.texts[0].pos, (ScreenPoint{302, 399}));
  EXPECT_EQ(index_of_largest_box(outline_polygons(shapes)), 1u);

  // The same dashes as the three outlines drawn one by one; none for the path.
  RecordingPainter one_by_one;
  // Shapes 0, 2 and 3 are the rectangles and the polygon. Matching start points show that the
  // boundary is drawn as these outlines in this order.
  for (size_t i : {0, 2, 3}) {
    const Polygon p = shapes[i].to_polygon();
    viewer.draw_polygon_dashed(one_by_one, p, kRed, false, std::nullopt);
  }
  ASSERT_EQ(painter.lines.size(), one_by_one.lines.size());
  for (size_t i = 0; i < painter.lines.size(); ++i) EXPECT_EQ(painter.lines[i].a, one_by_one.lines[i].a);
}

TEST(CellBox, outline_marker_and_name_over_its_black_rim) {
  LayoutViewer viewer = viewer_with_shapes({});
  viewer.viewport.zoom = 0.1;
  RecordingPainter painter;
  const ScreenRect canvas{{0, 0}, {800, 600}};
  // At zoom 0.1 and offset (400, 300), the box (-1000,-1000)-(3000,2000) maps to
  // (300,100)-(700,400). The rectangle has a white 2.5-px stroke and a fill with alpha 0, and the
  // origin gets a 2-px circle at (400, 300).
  viewer.draw_cell_aabb(painter, canvas, AABB{{-1000, -1000}, {3000, 2000}}, "top");
  ASSERT_EQ(painter.rects.size(), 1u);
  EXPECT_EQ(painter.rects[0].rect, (ScreenRect{{300, 100}, {700, 400}}));
  EXPECT_EQ(painter.rects[0].stroke, (Stroke{2.5f, Rgba{255, 255, 255, 255}}));
  EXPECT_EQ(painter.rects[0].fill.a, 0);
  ASSERT_EQ(painter.circles.size(), 1u);
  EXPECT_EQ(painter.circles[0].centre, (ScreenPoint{400, 300}));
  EXPECT_EQ(painter.circles[0].radius, 2.0f);
  ASSERT_EQ(painter.texts.size(), 5u);
  // 0.04 * 3000 DBU * 0.1 = 12 px; the white copy comes last, at the anchor.
  const ScreenPoint anchor{304, 98};
  // The anchor is 4 px right of the box's left edge at 300 and 2 px above its top at 100. Four
  // black copies, each shifted by one pixel in a different direction, form the rim.
  const ScreenPoint shifts[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(painter.texts[i].pos, anchor + shifts[i]);
    EXPECT_EQ(painter.texts[i].color, (Rgba{0, 0, 0, 255}));
  }
  EXPECT_EQ(painter.texts[4].pos, anchor);
  EXPECT_EQ(painter.texts[4].color, (Rgba{255, 255, 255, 255}));
  for (const auto& t : painter.texts) {
    EXPECT_EQ(t.size, 12.0f);
    EXPECT_EQ(t.text, "top");
  }
}

TEST(CellBox, sizes_are_clamped_and_far_away_parts_left_out) {
  const ScreenRect canvas{{0, 0}, {800, 600}};
  struct MarkerCase {
    double zoom;
    float radius;
  };
  // Radii 2, 4 and 8 for zoom 0.1, 1 and 3 match 4 × zoom held between 2 and 8.
  for (const MarkerCase& c : {MarkerCase{0.1, 2.0f}, MarkerCase{1.0, 4.0f}, MarkerCase{3.0, 8.0f}}) {
    LayoutViewer viewer = viewer_with_shapes({});
    viewer.viewport.zoom = c.zoom;
    RecordingPainter painter;
    viewer.draw_cell_aabb(painter, canvas, AABB{{0, 0}, {10, 10}}, "c");
    ASSERT_EQ(painter.circles.size(), 1u);
    EXPECT_EQ(painter.circles[0].radius, c.radius) << c.zoom;
  }
  struct NameCase {
    int32_t height;
    float size;
  };
  // The name size is 0.04 × height × zoom: 0.4 rises to 12, 20 stays as it is, and 80 drops to 48.
  for (const NameCase& c : {NameCase{10, 12.0f}, NameCase{500, 20.0f}, NameCase{2000, 48.0f}}) {
    LayoutViewer viewer = viewer_with_shapes({});
    viewer.viewport.zoom = 1.0;
    // The box's top at y = 550, its origin below the canvas.
    viewer.viewport.offset = {10, 550.0f + static_cast<float>(c.height)};
    RecordingPainter painter;
    viewer.draw_cell_aabb(painter, canvas, AABB{{0, 0}, {10, c.height}}, "c");
    // The origin lands at screen y 550 + height. 560 is on the 600-px canvas, while 1050 and 2550
    // are not.
    EXPECT_EQ(painter.circles.empty(), c.height > 100) << c.height;
    ASSERT_EQ(painter.texts.size(), 5u) << c.height;
    EXPECT_FLOAT_EQ(painter.texts[0].size, c.size);
  }

  // Origin and name far outside the canvas: only the box, cut to the canvas.
  LayoutViewer viewer = viewer_with_shapes({});
  viewer.viewport.zoom = 500.0;
  viewer.viewport.offset = {-1e6f, 1e6f};
  RecordingPainter painter;
  // The ±2e6 DBU box is ±1e9 px at zoom 500, and the offset puts its origin and name far outside
  // the canvas. Only its rectangle is drawn, cut to within 10 px of the canvas.
  viewer.draw_cell_aabb(painter, {{0, 0}, {800, 600}}, AABB{{-2000000, -2000000}, {2000000, 2000000}}, "big");
  EXPECT_TRUE(painter.circles.empty());
  EXPECT_TRUE(painter.texts.empty());
  ASSERT_EQ(painter.rects.size(), 1u);
  EXPECT_TRUE((ScreenRect{{-10, -10}, {810, 610}}).contains(painter.rects[0].rect.min));
  EXPECT_TRUE((ScreenRect{{-10, -10}, {810, 610}}).contains(painter.rects[0].rect.max));
}

}  // namespace
}  // namespace vemra
