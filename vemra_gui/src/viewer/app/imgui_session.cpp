/*
 * Owns one ImGui context, created with no ini or log file and with the viewer fonts, the body font
 * being the default. Each frame makes the context current again before NewFrame.
 */
#include "viewer/app/imgui_session.hpp"

#include <imgui.h>

namespace vemra::viewer {

ImGuiSession::ImGuiSession() : context_(ImGui::CreateContext()) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  fonts_ = add_viewer_fonts(*io.Fonts);
  io.FontDefault = fonts_.body;
}

ImGuiSession::~ImGuiSession() {
  ImGui::DestroyContext(context_);
}

void ImGuiSession::frame(const std::function<void()>& update) {
  ImGui::SetCurrentContext(context_);
  ImGui::NewFrame();
  update();
  ImGui::Render();
}

}  // namespace vemra::viewer
