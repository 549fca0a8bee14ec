// What the window layer reports about the pointer and keyboard for one
// frame of the canvas, so that the canvas logic runs on synthetic input.
#pragma once

#include <optional>

#include "viewer/painter.hpp"

namespace vemra {

struct ButtonState {
  bool down = false;      // held during this frame
  bool pressed = false;   // went down in this frame
  bool released = false;  // went up in this frame
  // Released in this frame after a press whose drag stayed under the
  // toolkit's drag threshold.
  bool clicked = false;
};

// The toolkit's answer about the pointer's interaction with the canvas
// rectangle in this frame.
struct CanvasResponse {
  bool dragged = false;       // a drag that began on the canvas is going on
  bool drag_started = false;  // that drag began in this frame
  bool clicked = false;       // a click (press and release without drag) on the canvas
  // Where the pointer is while it interacts with the canvas (pressed, dragging
  // or just clicked); none otherwise.
  std::optional<ScreenPoint> interact_pos;
  // Pointer movement of this frame while dragged, in pixels.
  ScreenPoint drag_delta;
};

struct InputFrame {
  // Pointer position anywhere in the window; none when the pointer is outside it.
  std::optional<ScreenPoint> hover;
  ButtonState primary;
  ButtonState secondary;
  ButtonState middle;
  // Raw (unsmoothed) vertical wheel movement of this frame in pixels; positive
  // when the wheel turns away from the user.
  float scroll_y = 0.0f;
  bool shift = false;
  CanvasResponse canvas;
};

}  // namespace vemra
