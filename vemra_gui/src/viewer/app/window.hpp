// The native window: one GLFW window with an OpenGL 3 context and a fresh
// ImGui context, driven frame by frame until the user closes it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "viewer/app/fonts.hpp"

namespace vemra::viewer {

// Settings of the window; everything not listed keeps GLFW's default.
struct NativeOptions {
  // Initial inner (client-area) size in screen coordinates.
  float inner_width = 1200.0f;
  float inner_height = 800.0f;
};

// What the creation callback is handed once the window and its drawing
// context exist: the fonts baked into the atlas, for the frame code to draw
// with.
struct CreationContext {
  ViewerFonts fonts;
  // Milliseconds the last frame took to render and present after its
  // update (the toolkit's draw lists through OpenGL, then the buffer swap);
  // kept current by the window for as long as it runs. Null without a window.
  const float* last_render_ms = nullptr;
};

// Called once per frame between ImGui::NewFrame and ImGui::Render, with the
// frame's ImGui context current.
using FrameUpdate = std::function<void()>;

// One-shot: called once after the window exists; returns the frame callback,
// which owns whatever the application keeps.
using AppCreator = std::function<FrameUpdate(const CreationContext&)>;

// Opens the window titled `app_name`, calls `creator`, then runs frames until
// the window is closed, on the calling thread. Returns nothing on success and
// the window layer's error text when the window or its context cannot be
// made (no display, no OpenGL). Every call starts from nothing and tears
// everything down before returning, also when the creator or a frame throws;
// the exception then passes on. `creator` is not called when the window
// cannot be made.
std::optional<std::string> run_native(const std::string& app_name, const NativeOptions& options, AppCreator creator);

}  // namespace vemra::viewer
