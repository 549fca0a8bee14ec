/*
 * Implements the Painter on an ImGui draw list. Each primitive first calls blend_for with its
 * translucency, which adds a callback only when the mode changes, so a run of opaque or of
 * translucent primitives shares one mode. The constructor pushes the clip rectangle; the
 * destructor returns to ImGui's own mode and then pops the clip. Polylines, large fans and meshes
 * are cut into pieces bounded by kMaxPointsPerPrimitive. Text always uses ImGui's mode, with
 * translucent premultiplied colours turned back into straight alpha.
 */
#include "viewer/app/imgui_painter.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "viewer/app/gl_blend.hpp"

namespace vemra {
namespace {

ImVec2 im(ScreenPoint p) {
  return ImVec2(p.x, p.y);
}
ImU32 im(Rgba c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
// Alpha 255 is the one case where premultiplied and straight colours coincide. Any other alpha
// needs the premultiplied blend.
bool translucent(Rgba c) {
  return c.a != 255;
}

constexpr int kAntiAliasFlags =
    ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex | ImDrawListFlags_AntiAliasedFill;

}  // namespace

ImGuiPainter::ImGuiPainter(ImDrawList& list, ScreenRect clip, const viewer::ViewerFonts& fonts)
    : list_(list), clip_(clip), fonts_(fonts) {
  // The push here is paired with the pop in the destructor, so the painter must be destroyed
  // before its window ends.
  list_.PushClipRect(im(clip.min), im(clip.max), true);
}

ImGuiPainter::~ImGuiPainter() {
  // The blend mode is reset before the clip pop, so whatever follows in the list draws in ImGui's
  // own mode.
  blend_for(false);
  list_.PopClipRect();
}

void ImGuiPainter::blend_for(bool want) {
  // Switching only on change means a run of same-kind primitives costs no callbacks.
  if (want == premultiplied_) return;
  premultiplied_ = want;
  if (want) {
    list_.AddCallback(premultiplied_blend_callback, nullptr);
    // Anti-aliasing flags are saved and cleared while premultiplied, and restored when leaving
    // that mode.
    saved_flags_ = list_.Flags;
    list_.Flags &= ~kAntiAliasFlags;
  } else {
    // ImGui's reset callback makes the renderer set up its own blend state again.
    list_.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    list_.Flags = saved_flags_;
  }
}

void ImGuiPainter::line(ScreenPoint a, ScreenPoint b, Stroke stroke) {
  // The negated comparison also rejects a NaN width.
  if (stroke.color.a == 0 || !(stroke.width > 0)) return;
  blend_for(translucent(stroke.color));
  list_.AddLine(im(a), im(b), im(stroke.color), stroke.width);
}

void ImGuiPainter::polyline(std::span<const ScreenPoint> points, Stroke stroke) {
  if (points.size() < 2 || stroke.color.a == 0 || !(stroke.width > 0)) return;
  blend_for(translucent(stroke.color));
  std::vector<ImVec2> chunk;
  // Consecutive pieces share their end point, so the line has no gaps.
  for (size_t start = 0; start + 1 < points.size(); start += kMaxPointsPerPrimitive - 1) {
    // With 20000 points, the first piece covers points 0 to 15999 and the second covers 15999 to
    // 19999.
    size_t end = std::min(points.size(), start + kMaxPointsPerPrimitive);
    chunk.clear();
    for (size_t i = start; i < end; ++i) chunk.push_back(im(points[i]));
    list_.AddPolyline(chunk.data(), static_cast<int>(chunk.size()), im(stroke.color), 0, stroke.width);
  }
}

void ImGuiPainter::convex_polygon(std::span<const ScreenPoint> points, Rgba fill) {
  if (points.size() < 3 || fill.a == 0) return;
  // Larger fans go through mesh, which splits by triangles instead.
  if (points.size() <= kMaxPointsPerPrimitive) {
    blend_for(translucent(fill));
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (ScreenPoint p : points) pts.push_back(im(p));
    list_.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), im(fill));
    return;
  }
  std::vector<MeshVertex> vertices;
  vertices.reserve(points.size());
  for (ScreenPoint p : points) vertices.push_back({p, fill});
  std::vector<uint32_t> indices;
  indices.reserve(3 * (points.size() - 2));
  // Fan around point 0: five points give indices 0,1,2 then 0,2,3 then 0,3,4.
  for (uint32_t i = 1; i + 1 < points.size(); ++i) indices.insert(indices.end(), {0u, i, i + 1});
  mesh(vertices, indices);
}

void ImGuiPainter::mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
  // Indices left over past a multiple of three are ignored, so a partial trailing triangle is
  // dropped.
  const size_t triangles = indices.size() / 3;
  if (triangles == 0) return;
  bool any_translucent = false;
  // One translucent vertex switches the whole mesh to the premultiplied blend. Opaque colours look
  // the same in either mode.
  for (const MeshVertex& v : vertices) any_translucent |= translucent(v.color);
  blend_for(any_translucent);
  // Sampling the atlas's white pixel leaves each vertex colour unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  if (vertices.size() <= kMaxPointsPerPrimitive) {
    list_.PrimReserve(static_cast<int>(triangles * 3), static_cast<int>(vertices.size()));
    // Indices are written as offsets from the list's current vertex count, read after PrimReserve.
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (const MeshVertex& v : vertices) list_.PrimWriteVtx(im(v.pos), uv, im(v.color));
    for (size_t t = 0; t < triangles * 3; ++t) {
      // An out-of-range index is sent to vertex 0 rather than past the written vertices.
      uint32_t k = indices[t] < vertices.size() ? indices[t] : 0;
      list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    }
    return;
  }
  // Too many shared vertices for one command: each triangle gets its own
  // three, in pieces small enough to index.
  const size_t per_piece = kMaxPointsPerPrimitive / 3;
  // per_piece is 5333 triangles, which is 15999 vertices, so each piece's local indices fit in 16
  // bits.
  for (size_t first = 0; first < triangles; first += per_piece) {
    const size_t count = std::min(per_piece, triangles - first);
    list_.PrimReserve(static_cast<int>(count * 3), static_cast<int>(count * 3));
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (size_t t = 0; t < count * 3; ++t) {
      // Each triangle's corners are copied as new vertices, so local index t maps one to one.
      uint32_t k = indices[first * 3 + t];
      const MeshVertex& v = vertices[k < vertices.size() ? k : 0];
      list_.PrimWriteVtx(im(v.pos), uv, im(v.color));
      list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + t));
    }
  }
}

void ImGuiPainter::rect(ScreenRect r, Rgba fill, Stroke stroke) {
  if (fill.a != 0) {
    blend_for(translucent(fill));
    list_.AddRectFilled(im(r.min), im(r.max), im(fill));
  }
  if (stroke.color.a != 0 && stroke.width > 0) {
    // Centred on the outline: ImGui's own rectangle outline lies half a
    // pixel inside.
    const ScreenPoint corners[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
    blend_for(translucent(stroke.color));
    ImVec2 pts[4];
    for (int i = 0; i < 4; ++i) pts[i] = im(corners[i]);
    // A closed polyline through the four corners, with the same blend as the fill logic.
    list_.AddPolyline(pts, 4, im(stroke.color), ImDrawFlags_Closed, stroke.width);
  }
}

void ImGuiPainter::circle_filled(ScreenPoint centre, float radius, Rgba color) {
  if (color.a == 0 || !(radius > 0)) return;
  blend_for(translucent(color));
  list_.AddCircleFilled(im(centre), radius, im(color));
}

void ImGuiPainter::text(ScreenPoint pos, TextAnchor anchor, FontFamily family, float size, Rgba color,
                        std::string_view text) {
  if (text.empty() || color.a == 0 || !(size > 0)) return;
  // Only the proportional and monospace slots are used. A null slot draws nothing.
  ImFont* font = family == FontFamily::Monospace ? fonts_.monospace : fonts_.proportional;
  if (!font) return;
  // The glyph atlas holds straight alpha, so text always uses ImGui's own mode.
  blend_for(false);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // Measured at the requested size with no wrapping; the extent shifts the top-left origin for the
  // anchor.
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
  ImVec2 at = im(pos);
  switch (anchor) {
    case TextAnchor::LeftBottom:
      at.y -= extent.y;
      break;
    case TextAnchor::RightBottom:
      at.x -= extent.x;
      at.y -= extent.y;
      break;
    case TextAnchor::LeftTop:
      break;
  }
  // Straight-alpha text: an opaque colour is the same in both conventions,
  // a translucent premultiplied one is converted.
  ImU32 col = im(color);
  if (translucent(color)) {
    // Undoes the premultiply, capped at 255. For example, (38, 0, 0, 77) becomes red 38*255/77 =
    // 125, giving straight (125, 0, 0, 77).
    auto un = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255, v * 255 / color.a)); };
    col = IM_COL32(un(color.r), un(color.g), un(color.b), color.a);
  }
  list_.AddText(font, size, at, col, begin, end);
}

}  // namespace vemra
