// ImGui without a window: what a renderer backend would otherwise set up.
#pragma once

#include <imgui.h>

namespace vemra::testing {

// Sets the display size and time step of the current context, builds its
// font atlas and accepts large draw lists as the OpenGL 3 renderer does.
inline void prepare_headless_frames(float width, float height) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

}  // namespace vemra::testing
