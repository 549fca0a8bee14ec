// The canvas's pointer handling for one frame, before anything is drawn.
#pragma once

#include "viewer/input_frame.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/painter.hpp"

namespace vemra {

// In this order: records the canvas size; pans by the drag delta while the
// secondary (else the middle) button drags; in ruler mode starts, snaps and
// constrains the ruler and sets the hover snap, otherwise picks the smallest
// shape under a primary click (a second click on it deselects it); finally
// zooms about the pointer by the wheel while it is over the canvas.
void handle_canvas_input(LayoutViewer& viewer, ScreenRect canvas, const InputFrame& input);

}  // namespace vemra
