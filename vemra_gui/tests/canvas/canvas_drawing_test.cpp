/*
 * Tests the canvas drawing functions against a RecordingPainter, which records each rectangle,
 * line, mesh, polyline, circle and text it is asked to draw. Each test builds a LayoutViewer and
 * fills its layer styles, shape cache, DRC result or ruler by hand. It then calls one draw
 * function with a VisibleWindow derived from the viewport and the canvas, and compares the
 * recorded calls with numbers worked out by hand. The cases cover layer shapes, violations, the
 * HUD texts and the instance boxes.
 */
#include "viewer/canvas/canvas_drawing.hpp"

#include <gtest/gtest.h>

#include "viewer/canvas/fade.hpp"
#include "viewer/recording_painter.hpp"

namespace vemra {
namespace {

using testing::RecordingPainter;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr LayerId kL1{1, 0};
constexpr ScreenRect kCanvas{{0, 0}, {800, 600}};

// A viewer on an empty library (nothing selected), whose caches the tests
// fill by hand; origin at screen (0, 600), zoom 1.
LayoutViewer empty_viewer() {
  Technology tech;
  tech.dbu_per_um = 1000;
  LayoutViewer v(Design(tech, Library("lib")));
  v.viewport.zoom = 1.0;
  // With zoom 1 and offset (0, 600), world (x, y) lands at screen (x, 600 − y). The world y axis
  // points up, the screen y axis points down.
  v.viewport.offset = {0, 600};
  return v;
}

void show(LayoutViewer& v, LayerId id, FillStyle fill, bool visible = true) {
  v.layer_styles[id] = LayerStyle{"l", kRed, visible, fill};
}

void add(LayoutViewer& v, LayerId id, Shape s) {
  v.shape_cache.push_back({id, std::move(s)});
}

Shape rect(int x0, int y0, int x1, int y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

TEST(LayerShapes, styles_decide_what_is_drawn_and_how) {
  LayoutViewer v = empty_viewer();
  show(v, kL1, FillStyle::Solid);
  show(v, {2, 0}, FillStyle::Solid, false);
  add(v, kL1, rect(10, 10, 110, 110));
  add(v, {2, 0}, rect(10, 10, 110, 110));  // hidden layer
  add(v, {3, 0}, rect(10, 10, 110, 110));  // no style at all
  RecordingPainter p(kCanvas);
  draw_layer_shapes(v, p, VisibleWindow::of(v.viewport, kCanvas));
  ASSERT_EQ(p.rects.size(), 1u);
  // The fill is the layer colour faded to 0.3, and the outline is 1 px in the full layer colour.
  EXPECT_EQ(p.rects[0].fill, (Rgba{149, 0, 0, 77}));
  EXPECT_EQ(p.rects[0].stroke, (Stroke{1.0f, kRed}));
  // World y 10..110 maps to screen y 590..490, so the screen box runs from 490 to 590.
  EXPECT_EQ(p.rects[0].rect, (ScreenRect{{10, 490}, {110, 590}}));
  EXPECT_TRUE(p.lines.empty());  // a solid rectangle has no hatch
}

TEST(LayerShapes, half_pixel_and_window_culling) {
  LayoutViewer v = empty_viewer();
  v.viewport.zoom = 0.1;
  show(v, kL1, FillStyle::Solid);
  // At zoom 0.1, a 4 DBU side is 0.4 px. A shape is dropped only when neither side reaches half a
  // pixel, so the 0.5 × 0.1 px shape below is kept.
  add(v, kL1, rect(0, 0, 4, 4));         // 0.4 px: skipped
  add(v, kL1, rect(0, 0, 5, 1));         // 0.5 x 0.1 px: drawn
  // The 800 px canvas at zoom 0.1 shows world x 0..8000.
  add(v, kL1, rect(8000, 0, 9000, 10));  // right edge of the window at x = 8000: touching counts
  add(v, kL1, rect(8001, 0, 9000, 10));  // beyond it
  RecordingPainter p(kCanvas);
  draw_layer_shapes(v, p, VisibleWindow::of(v.viewport, kCanvas));
  // Two shapes are drawn: the 0.5 px shape and the one touching the window edge.
  EXPECT_EQ(p.rects.size(), 2u);
}

TEST(LayerShapes, hatched_rectangles_get_faded_lines_and_polygons_get_fill_or_outline) {
  LayoutViewer v = empty_viewer();
  show(v, kL1, FillStyle::Horizontal);
  add(v, kL1, rect(0, 0, 1000, 1000));
  RecordingPainter p(kCanvas);
  draw_layer_shapes(v, p, VisibleWindow::of(v.viewport, kCanvas));
  ASSERT_EQ(p.rects.size(), 1u);
  // A hatched rectangle gets a fully transparent fill, so only its outline and hatch lines show.
  EXPECT_EQ(p.rects[0].fill.a, 0);
  // Lines at world y = 0, 250, 500 inside the 600 px canvas (y = 750 and
  // 1000 lie above it and are not generated).
  ASSERT_EQ(p.lines.size(), 3u);
  for (const auto& l : p.lines) {
    // Hatch lines use the layer colour at half strength.
    EXPECT_EQ(l.stroke.color, fade_colour(kRed, 0.5f));
    EXPECT_GE(l.a.y, 0.0f);
  }

  // Concave solid polygon: one mesh of its pieces, no outline.
  LayoutViewer w = empty_viewer();
  show(w, kL1, FillStyle::Solid);
  // An L-shaped polygon with six corners, so it is concave.
  add(w, kL1, Shape(Polygon::make({{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}})));
  RecordingPainter q(kCanvas);
  draw_layer_shapes(w, q, VisibleWindow::of(w.viewport, kCanvas));
  ASSERT_EQ(q.meshes.size(), 1u);
  EXPECT_EQ(q.meshes[0].size(), 3u * 4);  // four triangles of three vertices
  EXPECT_TRUE(q.polylines.empty());

  // NoFill polygon: only its closed 1 px outline.
  show(w, kL1, FillStyle::NoFill);
  RecordingPainter r(kCanvas);
  draw_layer_shapes(w, r, VisibleWindow::of(w.viewport, kCanvas));
  EXPECT_TRUE(r.meshes.empty());
  ASSERT_EQ(r.polylines.size(), 1u);
  // The six corners plus the first corner repeated, which closes the outline.
  EXPECT_EQ(r.polylines[0].size(), 7u);
  EXPECT_EQ(r.polylines[0].front(), r.polylines[0].back());
}

TEST(LayerShapes, paths_are_polylines_as_wide_as_the_path_on_screen) {
  LayoutViewer v = empty_viewer();
  v.viewport.zoom = 0.5;
  show(v, kL1, FillStyle::Diagonal);
  // At zoom 0.5, the 100 DBU wide path becomes a 50 px stroke. The zero-width path records no
  // stroke at all.
  add(v, kL1, Shape(Path::make({{0, 0}, {1000, 0}}, 100, EndStyle::Butt)));
  add(v, kL1, Shape(Path::make({{0, 0}, {1000, 0}}, 0, EndStyle::Butt)));
  RecordingPainter p(kCanvas);
  draw_layer_shapes(v, p, VisibleWindow::of(v.viewport, kCanvas));
  ASSERT_EQ(p.polyline_strokes.size(), 1u);
  EXPECT_EQ(p.polyline_strokes[0], (Stroke{50.0f, kRed}));
}

DRCRule spacing_rule(Severity s) {
  return DRCRule{"space", "", RuleKind::min_spacing(100), RuleScope::intra(kL1), s};
}

TEST(Violations, only_the_selected_one_is_at_full_colour_and_regions_are_filled_through_triangles) {
  LayoutViewer v = empty_viewer();
  DrcResult result;
  // Three point violations at world (100..102, 100), a U-shaped region, and a point at (5000,
  // 5000). The canvas shows only world x 0..800 and y 0..600, so the last point is off screen.
  for (int i = 0; i < 3; ++i)
    result.violations.push_back(make_violation("top", kL1, std::nullopt, spacing_rule(Severity::Error),
                                               ViolationGeometry::vertex({100 + i, 100}), 1, 2, 1, ""));
  const PolygonF64 u = PolygonF64::from_vertex_list(
      {{0, 0}, {300, 0}, {300, 300}, {200, 300}, {200, 100}, {100, 100}, {100, 300}, {0, 300}});
  result.violations.push_back(make_violation("top", kL1, std::nullopt, spacing_rule(Severity::Warning),
                                             ViolationGeometry::region(u), 1, 2, 1, ""));
  result.violations.push_back(make_violation("top", kL1, std::nullopt, spacing_rule(Severity::Error),
                                             ViolationGeometry::vertex({5000, 5000}), 1, 2, 1, ""));  // off screen
  v.drc_result = std::move(result);
  v.selected_violation = 1;
  RecordingPainter p(kCanvas);
  draw_violations(v, p, VisibleWindow::of(v.viewport, kCanvas));
  ASSERT_EQ(p.lines.size(), 6u);  // three crosses; the off-screen vertex is culled
  const Rgba error{255, 60, 60, 255};
  EXPECT_EQ(p.lines[0].stroke.color, fade_colour(error, 0.7f));
  // Violation 1 is the selected one, so its lines keep the full error colour. The other violations
  // are faded to 0.7.
  EXPECT_EQ(p.lines[2].stroke.color, error);
  EXPECT_EQ(p.lines[4].stroke.color, fade_colour(error, 0.7f));
  // Point (101, 100) lands at screen (101, 500), and the first arm of the cross starts 8 px up and
  // to the left of it.
  EXPECT_EQ(p.lines[2].a, (ScreenPoint{101 - 8, 500 - 8}));
  // The U region: 6 triangles (not a fan), outline closed, faded warning.
  ASSERT_EQ(p.meshes.size(), 1u);
  // The mesh holds the U region's eight corners.
  EXPECT_EQ(p.meshes[0].size(), 8u);
  // The region is not selected, so the warning colour is faded to 0.7, and its fill is faded again
  // to 0.25.
  EXPECT_EQ(p.meshes[0][0].color, fade_colour(fade_colour({255, 180, 40, 255}, 0.7f), 0.25f));
  ASSERT_EQ(p.polylines.size(), 1u);
  // The eight corners plus the first one repeated.
  EXPECT_EQ(p.polylines[0].size(), 9u);
}

TEST(Hud, ruler_pointer_and_frame_time_texts) {
  LayoutViewer v = empty_viewer();
  v.ruler_start = Vertex{0, 0};
  // With 1000 DBU per µm, a 3000 × 4000 DBU ruler gives dx 3 µm, dy 4 µm and a length of 5 µm
  // (5000 DBU).
  v.ruler_end = Vertex{3000, 4000};
  v.frame_time_ms = 1.5f;
  RecordingPainter p(kCanvas);
  draw_ruler(v, p);
  // World (1500, −250) reads as X 1.5 µm and Y −0.25 µm.
  draw_pointer_position(v, p, kCanvas, v.viewport.world_to_screen(Vertex{1500, -250}));
  draw_frame_time(v, p, kCanvas);
  ASSERT_EQ(p.texts.size(), 3u);
  EXPECT_EQ(p.texts[0].text, "dx=3.000 µm  dy=4.000 µm  d=5.000 µm  (5000 DBU)");
  EXPECT_EQ(p.texts[0].family, FontFamily::Monospace);
  // Besides its text, the ruler records two circles.
  EXPECT_EQ(p.circles.size(), 2u);
  EXPECT_EQ(p.texts[1].text, "X: 1.500 µm\nY: -0.250 µm");
  EXPECT_EQ(p.texts[1].pos, (ScreenPoint{10, 570}));
  EXPECT_EQ(p.texts[2].text, "Frame Time: 1.50 ms");
  // The frame time is anchored by its right-bottom corner.
  EXPECT_EQ(p.texts[2].anchor, TextAnchor::RightBottom);
  // Without a pointer in the window there is no read-out.
  RecordingPainter q(kCanvas);
  draw_pointer_position(v, q, kCanvas, std::nullopt);
  EXPECT_TRUE(q.texts.empty());
}

TEST(CellBoxes, small_instances_are_skipped_and_labels_need_six_pixels) {
  Technology tech;
  Library lib("lib");
  CellId leaf = lib.create_cell("leaf");
  lib.get_cell(leaf)->add_shape_unchecked(kL1, rect(0, 0, 100, 100));
  // The leaf's boundary is the 100 DBU square that its instance box is drawn from.
  lib.get_cell(leaf)->cell_boundary.push(rect(0, 0, 100, 100));
  CellId top = lib.create_cell("top");
  lib.get_cell(top)->instances.push_back(Instance{"i0", leaf, Translate{}});
  LayoutViewer v(Design(tech, lib));
  v.selected_cell = top;
  v.viewport.offset = {0, 600};
  struct Case {
    double zoom;
    size_t rects;
    size_t texts;
  };
  // 100 DBU box: 4 px at 0.04 (skipped), 200 px at 2 (font 5 px: no labels),
  // 240 px at 2.4 (font 6 px: both labels).
  for (Case c : {Case{0.04, 0, 0}, Case{2.0, 1, 0}, Case{2.4, 1, 2}}) {
    v.viewport.zoom = c.zoom;
    RecordingPainter p(kCanvas);
    draw_cell_boxes(v, p, kCanvas, VisibleWindow::of(v.viewport, kCanvas));
    size_t grey = 0;
    // Instance boxes are the rectangles stroked in grey (180, 180, 180); other rectangles are not
    // counted.
    for (const auto& r : p.rects) grey += r.stroke.color == Rgba{180, 180, 180, 255};
    EXPECT_EQ(grey, c.rects) << c.zoom;
    size_t labels = 0;
    // A label is a text equal to the instance name "i0" or to the cell name "leaf".
    for (const auto& t : p.texts) labels += t.text == "i0" || t.text == "leaf";
    EXPECT_EQ(labels, c.texts) << c.zoom;
  }
}

}  // namespace
}  // namespace vemra
