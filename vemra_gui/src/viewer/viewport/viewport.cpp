/*
 * Holds the out-of-line parts of the view transform: the double-precision world-to-screen mapping,
 * its inverse, and zoom about the pointer.
 */
#include "viewer/viewport/viewport.hpp"

#include "util/numeric.hpp"

namespace vemra {

Vector2 Viewport::world_to_screen_f64(Vertex p) const {
  return {double{offset.x} + static_cast<double>(p.x) * zoom, double{offset.y} - static_cast<double>(p.y) * zoom};
}

Vertex Viewport::screen_to_world(ScreenPoint p) const {
  const float dx = p.x - offset.x;
  // The world y axis points up, so the difference is taken the other way round.
  const float dy = offset.y - p.y;
  return {saturate_i32(double{dx} / zoom), saturate_i32(double{dy} / zoom)};
}

void Viewport::zoom_about(ScreenPoint pointer, float scroll_px) {
  if (scroll_px == 0.0f) return;
  const float factor = 1.0f + scroll_px * 0.001f;
  double new_zoom = zoom * double{factor};
  // A factor of 0 or below (a scroll of -1000 px or more) lands on the minimum.
  if (!(new_zoom >= kMinZoom)) new_zoom = kMinZoom;
  if (new_zoom > kMaxZoom) new_zoom = kMaxZoom;
  const float old_f = static_cast<float>(zoom);
  const float new_f = static_cast<float>(new_zoom);
  // Example: a pointer at x 500 with offset 400 and zoom going from 0.1 to 0.2 gives offset 300,
  // and world x 1000 still lands on 500.
  offset.x = pointer.x - (pointer.x - offset.x) / old_f * new_f;
  offset.y = pointer.y - (pointer.y - offset.y) / old_f * new_f;
  // Assigned last because the offset lines above read the old zoom.
  zoom = new_zoom;
}

}  // namespace vemra
