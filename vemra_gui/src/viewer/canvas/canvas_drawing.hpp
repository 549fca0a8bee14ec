// What the canvas paints after its input handling, in this order, each item
// covering the ones before: the grid; the displayed cell's shapes with their
// layer styles (fills, outlines, hatches); the rule halos prepared at
// selection; the picked shape with its own rule halos; the violations; the
// instance and cell boxes; the snap marker; the ruler; the pointer position
// and the frame time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo/aabb.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/painter.hpp"

namespace vemra {

// The world box (DBU) that the canvas rectangle shows; the y axis flips.
struct VisibleWindow {
  int32_t min_x = 0;
  int32_t max_x = 0;
  int32_t min_y = 0;
  int32_t max_y = 0;

  static VisibleWindow of(const Viewport& viewport, ScreenRect canvas);
  // Touching counts.
  bool overlaps(const AABB& box) const {
    return box.max.x >= min_x && box.min.x <= max_x && box.max.y >= min_y && box.min.y <= max_y;
  }
  bool contains(Vertex v) const { return v.x >= min_x && v.x <= max_x && v.y >= min_y && v.y <= max_y; }
};

// The whole second half of a canvas frame on `painter` (clipped to the
// canvas rectangle `canvas`). `hover` is the pointer anywhere in the window.
// Writes "[frame] ..." timing lines for steps slower than 5 ms.
void draw_canvas(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas, std::optional<ScreenPoint> hover);

// Shapes narrower and lower than this many pixels are not drawn one by one.
inline constexpr double kTinyShapePixels = 2.0;

// The pixels of the canvas that tiny shapes (under kTinyShapePixels both
// ways) cover, per layer: such shapes are marked here instead of being drawn
// one by one, and each layer's marks are drawn as runs of whole pixels in the
// layer's colour (a shape that small shows as its one-pixel outline).
class PixelCover {
 public:
  explicit PixelCover(ScreenRect canvas);
  // Marks the pixels whose centres the screen rectangle holds (the pixel
  // under its middle when it holds none), within the canvas.
  void mark(LayerId layer, Rgba colour, ScreenRect r);
  // Each layer, in the order first marked: one filled rectangle per
  // horizontal run of marked pixels, without outline.
  void draw(Painter& painter) const;

 private:
  struct Layer {
    LayerId id;
    Rgba colour;
    std::vector<uint8_t> pixels;  // row by row
  };
  int x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  std::vector<Layer> layers_;
  size_t last_ = 0;  // the layer marked last
};

// --- the steps, in drawing order, for tests ---
// Visible shapes of at least half a pixel one way, in cache order; tiny ones
// are gathered in a PixelCover and drawn after the others.
void draw_layer_shapes(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window);
// The same, every shape drawn by itself: the reference for the fast form.
void draw_layer_shapes_plain(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window);
void draw_rule_halos(const LayoutViewer& viewer, Painter& painter);
void draw_selected_shape(const LayoutViewer& viewer, Painter& painter);
void draw_violations(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window);
void draw_cell_boxes(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas, const VisibleWindow& window);
void draw_hover_snap(const LayoutViewer& viewer, Painter& painter);
void draw_ruler(const LayoutViewer& viewer, Painter& painter);
void draw_pointer_position(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas,
                           std::optional<ScreenPoint> hover);
void draw_frame_time(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas);

// "X: {:.3} µm\nY: {:.3} µm" of a world point, in 32-bit floats.
std::string pointer_text(Vertex w, float dbu_per_um);

}  // namespace vemra
