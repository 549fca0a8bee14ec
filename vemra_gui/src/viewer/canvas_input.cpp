/*
 * Turns one frame of pointer input into viewer state: viewport pan and zoom, the ruler's ends, the
 * hover snap marker and the selected shape. A ruler point snaps to a shape vertex first, then to
 * an edge. Without a snap, the dragged end is held to an axis through the start, and shift turns
 * off both. Picking tests every cached shape against the world point and keeps the one with the
 * smallest bounding box.
 */
#include "viewer/canvas_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geo/containment.hpp"

namespace vemra {

namespace {

std::optional<Vertex> snap(const LayoutViewer& viewer, ScreenPoint p) {
  if (auto v = viewer.snap_to_shape_vertex(p)) return v;
  return viewer.snap_to_shape_edge(p);
}

// The end point held to the horizontal or the vertical through the start,
// whichever is nearer; horizontal on a tie. 64-bit differences: 32-bit ones
// overflow between far-apart points.
Vertex constrain_to_axis(Vertex start, Vertex end) {
  const int64_t dx = std::llabs(int64_t{end.x} - start.x);
  const int64_t dy = std::llabs(int64_t{end.y} - start.y);
  // For example, start (0,0) and end (3,5): dy is larger, so the end becomes (0,5) on the
  // vertical.
  return dx < dy ? Vertex{start.x, end.y} : Vertex{end.x, start.y};
}

void run_ruler(LayoutViewer& viewer, ScreenRect canvas, const InputFrame& input) {
  const bool free = input.shift;
  const CanvasResponse& response = input.canvas;
  const bool primary_drag = response.dragged && input.primary.down;

  // Both ends start at the pressed point; the drag step below may then move the end within the
  // same frame.
  if (response.drag_started && input.primary.down && response.interact_pos) {
    Vertex w = viewer.viewport.screen_to_world(*response.interact_pos);
    if (!free) {
      if (auto s = snap(viewer, *response.interact_pos)) w = *s;
    }
    viewer.ruler_start = w;
    viewer.ruler_end = w;
  }
  if (primary_drag && response.interact_pos) {
    Vertex w = viewer.viewport.screen_to_world(*response.interact_pos);
    if (!free) {
      if (auto s = snap(viewer, *response.interact_pos)) {
        w = *s;
      } else if (viewer.ruler_start) {
        w = constrain_to_axis(*viewer.ruler_start, w);
      }
    }
    viewer.ruler_end = w;
  }

  // No marker while shift frees the ruler, during a primary drag, or when the pointer is off the
  // canvas.
  if (free || primary_drag || !input.hover || !canvas.contains(*input.hover)) {
    viewer.hover_snap.reset();
  } else {
    viewer.hover_snap = snap(viewer, *input.hover);
  }
}

bool shape_contains(const Shape& shape, Vertex w) {
  const AABB& box = shape.aabb();
  if (w.x < box.min.x || w.x > box.max.x || w.y < box.min.y || w.y > box.max.y) return false;
  const Polygon* polygon = shape.as_polygon();
  if (polygon == nullptr) return true;  // rectangles and paths: the box decides
  std::vector<Vector2> ring;
  ring.reserve(polygon->vertices().size());
  for (const Vertex& v : polygon->vertices()) ring.push_back({double(v.x), double(v.y)});
  return point_in_polygon(ring, double(w.x), double(w.y), 0.5);
}

void pick_shape(LayoutViewer& viewer, ScreenPoint p) {
  const Vertex w = viewer.viewport.screen_to_world(p);
  std::optional<size_t> winner;
  int64_t winner_area = 0;
  for (size_t i = 0; i < viewer.shape_cache.size(); ++i) {
    const Shape& shape = viewer.shape_cache[i].shape;
    if (!shape_contains(shape, w)) continue;
    const AABB& box = shape.aabb();
    // A 64-bit product: a box of 100000 by 100000 DBU has an area of 1e10, beyond the 32-bit
    // range.
    const int64_t area = (int64_t{box.max.x} - box.min.x) * (int64_t{box.max.y} - box.min.y);
    // A strict comparison, so among equal areas the earliest shape in cache order wins.
    if (!winner || area < winner_area) {
      winner = i;
      winner_area = area;
    }
  }
  // Clicking the already selected shape clears the selection; a click that hits nothing also
  // clears it, since winner is then empty.
  viewer.selected_shape = (winner && winner == viewer.selected_shape) ? std::nullopt : winner;
}

}  // namespace

void handle_canvas_input(LayoutViewer& viewer, ScreenRect canvas, const InputFrame& input) {
  Viewport& view = viewer.viewport;
  view.canvas_size = {canvas.width(), canvas.height()};

  const CanvasResponse& response = input.canvas;
  if (response.dragged && (input.secondary.down || input.middle.down)) {
    view.offset = view.offset + response.drag_delta;
  }

  if (viewer.ruler_mode) {
    run_ruler(viewer, canvas, input);
  } else {
    // Outside ruler mode, no snap marker is kept from an earlier frame.
    viewer.hover_snap.reset();
    if (response.clicked && input.primary.clicked && response.interact_pos) pick_shape(viewer, *response.interact_pos);
  }

  // After the ruler and the pick, which used the zoom the frame began with.
  if (input.hover && canvas.contains(*input.hover)) view.zoom_about(*input.hover, input.scroll_y);
}

}  // namespace vemra
