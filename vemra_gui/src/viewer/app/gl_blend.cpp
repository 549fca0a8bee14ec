/*
 * Draw callback that switches OpenGL to premultiplied-alpha blending mid-list.
 */
#include "viewer/app/gl_blend.hpp"

#include <GL/gl.h>

namespace vemra {

void premultiplied_blend_callback(const ImDrawList*, const ImDrawCmd*) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace vemra
