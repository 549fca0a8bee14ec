// The Painter on an ImGui draw list.
//
// The viewer's colours are premultiplied by alpha, while ImGui's OpenGL
// renderer blends straight alpha; a translucent premultiplied colour such as
// (149, 0, 0, 77) has no straight equivalent. Translucent primitives are
// therefore drawn between draw callbacks that switch the blend function to
// (ONE, ONE_MINUS_SRC_ALPHA), with anti-aliasing off there (the fringe that
// ImGui fades out in straight alpha would add light). Opaque primitives and
// all text (the glyph atlas holds straight alpha) are drawn in ImGui's own
// mode. Primitives with many points are split so that no single one needs
// more vertices than 16-bit indices can address.
#pragma once

#include "viewer/app/fonts.hpp"
#include "viewer/painter.hpp"

struct ImDrawList;

namespace vemra {

class ImGuiPainter final : public Painter {
 public:
  // Draws into `list` clipped to `clip`; `fonts` are the baked fonts.
  ImGuiPainter(ImDrawList& list, ScreenRect clip, const viewer::ViewerFonts& fonts);
  // Leaves the draw list in ImGui's own blend mode.
  ~ImGuiPainter() override;
  ImGuiPainter(const ImGuiPainter&) = delete;
  ImGuiPainter& operator=(const ImGuiPainter&) = delete;

  ScreenRect clip_rect() const override { return clip_; }
  void line(ScreenPoint a, ScreenPoint b, Stroke stroke) override;
  void polyline(std::span<const ScreenPoint> points, Stroke stroke) override;
  void convex_polygon(std::span<const ScreenPoint> points, Rgba fill) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) override;
  void rect(ScreenRect r, Rgba fill, Stroke stroke) override;
  void circle_filled(ScreenPoint centre, float radius, Rgba color) override;
  void text(ScreenPoint pos, TextAnchor anchor, FontFamily family, float size, Rgba color,
            std::string_view text) override;

 private:
  // Switches the blend mode for the primitives that follow.
  void blend_for(bool translucent);

  ImDrawList& list_;
  ScreenRect clip_;
  viewer::ViewerFonts fonts_;
  bool premultiplied_ = false;
  int saved_flags_ = 0;
};

// Most points one polyline or fan is given to ImGui in one piece: a thick
// anti-aliased line takes four vertices per point, and a draw command indexes
// at most 65536 vertices.
inline constexpr size_t kMaxPointsPerPrimitive = 16000;

}  // namespace vemra
