// The viewer as a window application: the creation callback's work and the
// per-frame update that lays out the panels and the canvas.
#pragma once

#include "project/design.hpp"
#include "viewer/app/window.hpp"

namespace vemra {

// Builds the viewer state on `design` (taken over) and returns the frame
// callback that owns it. Writes the viewer's construction and selection lines.
viewer::FrameUpdate make_viewer_app(const viewer::CreationContext& cc, Design design);

}  // namespace vemra
