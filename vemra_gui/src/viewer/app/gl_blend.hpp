// Draw callbacks that switch the OpenGL blend function inside an ImGui draw
// list; the renderer runs them in draw order.
#pragma once

struct ImDrawList;
struct ImDrawCmd;

namespace vemra {

// Sets (ONE, ONE_MINUS_SRC_ALPHA): the source colour is premultiplied.
void premultiplied_blend_callback(const ImDrawList* list, const ImDrawCmd* cmd);

}  // namespace vemra
