// The viewer's view transform: world points in DBU (y up) to window pixels
// (y down), with wheel zoom about the pointer, panning and the decade grid.
#pragma once

#include "geo/vertex.hpp"
#include "viewer/painter.hpp"

namespace vemra {

struct ScreenSize {
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct Viewport {
  // Every change of `zoom` clamps it to this range, so it is never 0.
  static constexpr double kMinZoom = 0.0001;
  static constexpr double kMaxZoom = 500.0;

  double zoom = 0.1;                 // screen pixels per DBU
  ScreenPoint offset{400, 300};      // window position of the world origin
  ScreenSize canvas_size{800, 600};  // written by the canvas every frame

  // offset + (x, -y) * zoom, in doubles, rounded to floats at the end.
  // Inline: the canvas converts every visible shape of every frame.
  ScreenPoint world_to_screen(Vertex p) const {
    return world_to_screen(Vector2{static_cast<double>(p.x), static_cast<double>(p.y)});
  }
  ScreenPoint world_to_screen(Vector2 p) const {
    return {static_cast<float>(double{offset.x} + p.x * zoom), static_cast<float>(double{offset.y} - p.y * zoom)};
  }
  // The same without the final rounding to floats: far outside the canvas a
  // float is off by many pixels, which would tilt a long edge.
  Vector2 world_to_screen_f64(Vertex p) const;
  // (p - offset) formed in floats, divided by zoom in doubles, truncated
  // toward zero and saturated to the 32-bit range; NaN gives 0.
  Vertex screen_to_world(ScreenPoint p) const;

  // Wheel zoom by `scroll_px` pixels about the window point `pointer`:
  // factor 1 + scroll_px * 0.001 (in floats), the new zoom clamped to
  // [kMinZoom, kMaxZoom], the offset moved (in floats) so that the world
  // point under the pointer stays there. Nothing for a scroll of 0.
  void zoom_about(ScreenPoint pointer, float scroll_px);

  // Lines at decade steps of at least 50 px covering `rect`, thicker through
  // the world axes, and the step label "Grid: {} µm" / "Grid: {} nm" in the
  // top-left corner. Lines whose position is not a number are left out, so a
  // `dbu_per_um` of 0 draws neither lines nor label.
  void draw_grid(Painter& painter, ScreenRect rect, double dbu_per_um) const;
};

}  // namespace vemra
