#include "viewer/app/viewer_app.hpp"

#include <memory>

#include "viewer/app/viewer_window.hpp"

namespace vemra {

viewer::FrameUpdate make_viewer_app(const viewer::CreationContext& cc, Design design) {
  // Shared only so that the callback stays copyable; it is the sole owner.
  auto window = std::make_shared<ViewerWindow>(LayoutViewer(std::move(design)), cc.fonts, cc.last_render_ms);
  return [window] { window->update(); };
}

}  // namespace vemra
