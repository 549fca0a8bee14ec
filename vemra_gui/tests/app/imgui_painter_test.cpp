// The painter on an ImGui draw list: what ImGui's renderer will be given.
#include "viewer/app/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "headless_imgui.hpp"
#include "viewer/app/gl_blend.hpp"
#include "viewer/app/imgui_session.hpp"

namespace vemra {
namespace {

class PainterFrame : public ::testing::Test {
 protected:
  PainterFrame() { testing::prepare_headless_frames(800, 600); }

  // Paints with `draw` into a full-screen window and returns the draw list.
  template <class F>
  const ImDrawList& paint(F draw) {
    session_.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      {
        ImGuiPainter p(*ImGui::GetWindowDrawList(), ScreenRect{{0, 0}, {800, 600}}, session_.fonts());
        draw(p);
      }
      ImGui::End();
    });
    const ImDrawData* data = ImGui::GetDrawData();
    EXPECT_EQ(data->CmdListsCount, 1);
    return *data->CmdLists[0];
  }

  viewer::ImGuiSession session_;
};

// Every drawn triangle, by its three vertex positions.
std::vector<std::array<ImVec2, 3>> triangles(const ImDrawList& list) {
  std::vector<std::array<ImVec2, 3>> out;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback) continue;
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      std::array<ImVec2, 3> t;
      for (int k = 0; k < 3; ++k) {
        const unsigned idx = list.IdxBuffer[cmd.IdxOffset + i + k] + cmd.VtxOffset;
        EXPECT_LT(idx, static_cast<unsigned>(list.VtxBuffer.Size));
        t[k] = list.VtxBuffer[idx].pos;
      }
      out.push_back(t);
    }
  }
  return out;
}

float extent(const std::array<ImVec2, 3>& t) {
  float e = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) e = std::max(e, std::hypot(t[a].x - t[b].x, t[a].y - t[b].y));
  return e;
}

TEST_F(PainterFrame, long_polylines_and_meshes_are_split_so_no_index_wraps) {
  // 40000 points one pixel apart and 30000 separate small triangles: each
  // needs more vertices than one 16-bit-indexed piece can address. A wrapped
  // index would join vertices from far apart.
  std::vector<ScreenPoint> zigzag;
  for (int i = 0; i < 40000; ++i) {
    const int row = i / 700;
    const int col = row % 2 == 0 ? i % 700 : 699 - i % 700;  // back and forth: no long jumps
    zigzag.push_back({10.0f + col, 10.0f + row * 5.0f + (i % 2)});
  }
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (uint32_t k = 0; k < 30000; ++k) {
    const float x = static_cast<float>(k % 780), y = 300.0f + static_cast<float>(k / 780) * 5.0f;
    for (ScreenPoint p : {ScreenPoint{x, y}, ScreenPoint{x + 2, y}, ScreenPoint{x, y + 2}})
      vertices.push_back({p, Rgba{149, 0, 0, 77}});
    indices.insert(indices.end(), {3 * k, 3 * k + 1, 3 * k + 2});
  }
  const ImDrawList& list = paint([&](Painter& p) {
    p.polyline(zigzag, Stroke{2.0f, Rgba{255, 255, 255, 255}});
    p.mesh(vertices, indices);
  });
  const auto tris = triangles(list);
  ASSERT_GT(tris.size(), 30000u + 39999u);
  for (const auto& t : tris) ASSERT_LT(extent(t), 12.0f);
}

TEST_F(PainterFrame, translucent_primitives_are_drawn_in_premultiplied_blending_without_anti_aliasing) {
  const ImDrawList& list = paint([&](Painter& p) {
    p.rect({{10, 10}, {100, 100}}, Rgba{149, 0, 0, 77}, Stroke{1.0f, Rgba{255, 0, 0, 255}});
    p.text({10, 200}, TextAnchor::LeftBottom, FontFamily::Monospace, 12.0f, Rgba{255, 255, 255, 255}, "µm ↔");
  });
  // Fill between the switch to premultiplied blending and the reset; the
  // opaque outline and the text after it.
  std::vector<int> kinds;  // 1 premultiplied, 2 reset, 0 geometry
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback == premultiplied_blend_callback)
      kinds.push_back(1);
    else if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
      kinds.push_back(2);
    else if (cmd.ElemCount > 0)
      kinds.push_back(0);
  }
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(kinds[1], 0);
  EXPECT_EQ(kinds[2], 2);
  // The fill is two triangles of four vertices: no anti-aliased fringe.
  const ImDrawCmd& fill = list.CmdBuffer[1];
  EXPECT_EQ(fill.ElemCount, 6u);
  EXPECT_EQ(list.VtxBuffer[fill.VtxOffset + list.IdxBuffer[fill.IdxOffset]].col, IM_COL32(149, 0, 0, 77));
}

}  // namespace
}  // namespace vemra
