// An ImGui context owned for the lifetime of one window (or one test): made
// current on creation with the viewer's fonts and no settings file, destroyed
// on scope exit whatever happened in between.
#pragma once

#include <functional>

#include "viewer/app/fonts.hpp"

struct ImGuiContext;

namespace vemra::viewer {

class ImGuiSession {
 public:
  // Creates the context, makes it current, keeps no imgui.ini (the viewer
  // persists nothing) and adds the viewer's fonts to the atlas (not built).
  ImGuiSession();
  ~ImGuiSession();
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;

  const ViewerFonts& fonts() const { return fonts_; }

  // One frame: NewFrame, `update`, Render. The caller has filled the frame's
  // input (display size, time step, pointer) and built the font texture.
  // When `update` throws, Render is skipped, since ImGui asserts on the
  // windows left open, and the exception passes on; the session is then only
  // fit to be destroyed.
  void frame(const std::function<void()>& update);

 private:
  ImGuiContext* context_;
  ViewerFonts fonts_;
};

}  // namespace vemra::viewer
