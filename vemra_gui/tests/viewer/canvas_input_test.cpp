#include "viewer/canvas_input.hpp"

#include <gtest/gtest.h>

#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::viewer_with_shapes;

constexpr LayerId kM1{1, 0};
constexpr ScreenRect kCanvas{{0, 0}, {800, 600}};

// zoom 1 with the world origin at (400, 300): world (x, y) is at (400 + x, 300 - y).
LayoutViewer at_unit_zoom(std::vector<CachedShape> shapes) {
  LayoutViewer viewer = viewer_with_shapes(std::move(shapes));
  viewer.viewport.zoom = 1.0;
  return viewer;
}

ScreenPoint screen_of(Vertex w) {
  return {400.0f + w.x, 300.0f - w.y};
}

InputFrame click_at(ScreenPoint p) {
  InputFrame in;
  in.hover = p;
  in.primary.released = true;
  in.primary.clicked = true;
  in.canvas.clicked = true;
  in.canvas.interact_pos = p;
  return in;
}

// A drag with `button` down in its first or a later frame, pointer at p.
InputFrame drag(ButtonState InputFrame::*button, ScreenPoint p, ScreenPoint delta, bool first) {
  InputFrame in;
  in.hover = p;
  (in.*button).down = true;
  (in.*button).pressed = first;
  in.canvas.dragged = true;
  in.canvas.drag_started = first;
  in.canvas.interact_pos = p;
  in.canvas.drag_delta = delta;
  return in;
}

std::vector<CachedShape> nested_rectangles() {
  return {{kM1, Rectangle::make({0, 0}, {1000, 1000})}, {kM1, Rectangle::make({100, 100}, {200, 200})}};
}

TEST(CanvasInput, records_the_canvas_size_and_pans_with_secondary_or_middle_only) {
  LayoutViewer viewer = at_unit_zoom({});
  handle_canvas_input(viewer, {{200, 20}, {900, 620}}, InputFrame{});
  EXPECT_EQ(viewer.viewport.canvas_size, (ScreenSize{700, 600}));

  handle_canvas_input(viewer, kCanvas, drag(&InputFrame::secondary, {50, 50}, {10, 5}, false));
  EXPECT_EQ(viewer.viewport.offset, (ScreenPoint{410, 305}));
  handle_canvas_input(viewer, kCanvas, drag(&InputFrame::middle, {50, 50}, {-10, -5}, false));
  EXPECT_EQ(viewer.viewport.offset, (ScreenPoint{400, 300}));
  // Both buttons at once still move by one delta.
  InputFrame both = drag(&InputFrame::secondary, {50, 50}, {3, 4}, false);
  both.middle.down = true;
  handle_canvas_input(viewer, kCanvas, both);
  EXPECT_EQ(viewer.viewport.offset, (ScreenPoint{403, 304}));

  // A primary drag neither pans nor picks.
  viewer.shape_cache = nested_rectangles();
  handle_canvas_input(viewer, kCanvas, drag(&InputFrame::primary, screen_of({150, 150}), {30, 30}, true));
  EXPECT_EQ(viewer.viewport.offset, (ScreenPoint{403, 304}));
  EXPECT_FALSE(viewer.selected_shape.has_value());
}

TEST(CanvasInput, pick_takes_the_smallest_shape_and_a_second_click_deselects) {
  LayoutViewer viewer = at_unit_zoom(nested_rectangles());
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({150, 150})));
  EXPECT_EQ(viewer.selected_shape, 1u);
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({150, 150})));
  EXPECT_FALSE(viewer.selected_shape.has_value());
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({500, 500})));
  EXPECT_EQ(viewer.selected_shape, 0u);
  // Outside every shape, or with the click not a primary one: nothing.
  InputFrame secondary_click = click_at(screen_of({150, 150}));
  secondary_click.primary = ButtonState{};
  secondary_click.secondary.clicked = true;
  handle_canvas_input(viewer, kCanvas, secondary_click);
  EXPECT_EQ(viewer.selected_shape, 0u);
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({-50, 150})));
  EXPECT_FALSE(viewer.selected_shape.has_value());
}

TEST(CanvasInput, pick_ties_go_to_the_earliest_and_hidden_layers_count) {
  // The path's box is padded by half its width: (0, -5)-(10, 45).
  LayoutViewer viewer = at_unit_zoom({{kM1, Rectangle::make({0, 0}, {10, 40})},
                                      {LayerId{9, 0}, Path::make({{5, 0}, {5, 40}}, 10, EndStyle::Butt)},
                                      {kM1, Rectangle::make({0, 0}, {40, 10})}});
  viewer.layer_styles[kM1] = LayerStyle{"m1", {}, false, FillStyle::Solid};
  // Both rectangles have 400 DBU², the path 500: the first rectangle wins,
  // although its layer is hidden.
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({5, 5})));
  EXPECT_EQ(viewer.selected_shape, 0u);
  // Only the path's box holds (5, 43).
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({5, 43})));
  EXPECT_EQ(viewer.selected_shape, 1u);

  LayoutViewer empty = at_unit_zoom({});
  empty.selected_shape = 3;
  handle_canvas_input(empty, kCanvas, click_at(screen_of({0, 0})));
  EXPECT_FALSE(empty.selected_shape.has_value());
}

TEST(CanvasInput, polygon_is_picked_inside_or_on_its_outline_but_not_in_its_notch) {
  struct Case {
    ScreenPoint at;  // at zoom 100: 100 px per DBU
    bool picked;
  };
  // An L: its notch is the square (50, 50)-(100, 100).
  const Polygon ell = Polygon::make({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}});
  const Case cases[] = {
      {{400 + 25 * 100, 300 - 25 * 100}, true},   // in the foot
      {{400 + 75 * 100, 300 - 75 * 100}, false},  // in the notch, 25 DBU from the outline
      {{400 + 50 * 100, 300 - 75 * 100}, true},   // on the notch's edge
      {{400 + 51 * 100, 300 - 75 * 100}, false},  // 1 DBU into the notch
  };
  for (const Case& c : cases) {
    LayoutViewer viewer = viewer_with_shapes({{kM1, ell}});
    viewer.viewport.zoom = 100.0;
    handle_canvas_input(viewer, {{-1e5f, -1e5f}, {1e5f, 1e5f}}, click_at(c.at));
    EXPECT_EQ(viewer.selected_shape.has_value(), c.picked) << c.at.x << "," << c.at.y;
  }
}

TEST(CanvasInput, ruler_keeps_to_the_nearer_axis_unless_shift_frees_it) {
  struct Case {
    Vertex pointer;
    bool shift;
    Vertex end;
  };
  const Case cases[] = {
      {{100, 40}, false, {100, 0}},  {{40, 100}, false, {0, 100}}, {{50, 50}, false, {50, 0}},
      {{-50, -51}, false, {0, -51}}, {{100, 40}, true, {100, 40}},
  };
  for (const Case& c : cases) {
    LayoutViewer viewer = at_unit_zoom({});
    viewer.ruler_mode = true;
    handle_canvas_input(viewer, kCanvas, drag(&InputFrame::primary, screen_of({0, 0}), {}, true));
    InputFrame move = drag(&InputFrame::primary, screen_of(c.pointer), {}, false);
    move.shift = c.shift;
    handle_canvas_input(viewer, kCanvas, move);
    EXPECT_EQ(viewer.ruler_start, (Vertex{0, 0}));
    EXPECT_EQ(viewer.ruler_end, c.end) << c.pointer.x << "," << c.pointer.y;
    EXPECT_FALSE(viewer.hover_snap.has_value());
    // Releasing keeps the ruler.
    handle_canvas_input(viewer, kCanvas, InputFrame{});
    EXPECT_EQ(viewer.ruler_end, c.end);
  }
}

TEST(CanvasInput, ruler_snaps_both_ends_to_shapes_except_when_free) {
  const std::vector<CachedShape> shapes{{kM1, Rectangle::make({0, 0}, {100, 40})}};
  LayoutViewer viewer = at_unit_zoom(shapes);
  viewer.ruler_mode = true;
  handle_canvas_input(viewer, kCanvas, drag(&InputFrame::primary, screen_of({3, -4}), {}, true));
  EXPECT_EQ(viewer.ruler_start, (Vertex{0, 0}));
  // Near the top edge but no vertex: the edge point.
  handle_canvas_input(viewer, kCanvas, drag(&InputFrame::primary, screen_of({60, 45}), {}, false));
  EXPECT_EQ(viewer.ruler_end, (Vertex{60, 40}));

  LayoutViewer free = at_unit_zoom(shapes);
  free.ruler_mode = true;
  InputFrame start = drag(&InputFrame::primary, screen_of({3, -4}), {}, true);
  start.shift = true;
  handle_canvas_input(free, kCanvas, start);
  EXPECT_EQ(free.ruler_start, (Vertex{3, -4}));
}

TEST(CanvasInput, hover_snap_only_in_ruler_mode_over_the_canvas_while_not_dragging) {
  LayoutViewer viewer = at_unit_zoom({{kM1, Rectangle::make({0, 0}, {100, 40})}});
  InputFrame hover;
  hover.hover = screen_of({98, 41});
  handle_canvas_input(viewer, kCanvas, hover);
  EXPECT_FALSE(viewer.hover_snap.has_value());

  viewer.ruler_mode = true;
  handle_canvas_input(viewer, kCanvas, hover);
  EXPECT_EQ(viewer.hover_snap, (Vertex{100, 40}));
  hover.shift = true;
  handle_canvas_input(viewer, kCanvas, hover);
  EXPECT_FALSE(viewer.hover_snap.has_value());
  hover.shift = false;
  handle_canvas_input(viewer, {{0, 0}, {400, 300}}, hover);  // the pointer is off this canvas
  EXPECT_FALSE(viewer.hover_snap.has_value());

  // A click in ruler mode picks nothing.
  viewer.selected_shape = 7;
  handle_canvas_input(viewer, kCanvas, click_at(screen_of({50, 20})));
  EXPECT_EQ(viewer.selected_shape, 7u);
}

TEST(CanvasInput, wheel_zooms_only_over_the_canvas_and_after_the_pick) {
  LayoutViewer viewer = at_unit_zoom(nested_rectangles());
  InputFrame wheel;
  wheel.hover = {900, 300};  // over a side panel
  wheel.scroll_y = 120;
  handle_canvas_input(viewer, kCanvas, wheel);
  EXPECT_EQ(viewer.viewport.zoom, 1.0);

  // Click and wheel in one frame: the pick uses the zoom the frame began with.
  InputFrame both = click_at(screen_of({150, 150}));
  both.scroll_y = -500;
  handle_canvas_input(viewer, kCanvas, both);
  EXPECT_EQ(viewer.selected_shape, 1u);
  EXPECT_NEAR(viewer.viewport.zoom, 0.5, 1e-6);
  const Vertex under = viewer.viewport.screen_to_world(screen_of({150, 150}));
  EXPECT_NEAR(under.x, 150, 1);
  EXPECT_NEAR(under.y, 150, 1);
}

}  // namespace
}  // namespace vemra
