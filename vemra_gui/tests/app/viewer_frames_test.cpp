// The viewer's panels and canvas in ImGui frames without a window: the font
// atlas is built, input is synthetic (one frame per press and one per
// release), and the panels' recorded row rectangles tell where to aim.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <stdexcept>

#include "headless_imgui.hpp"
#include "viewer/app/imgui_session.hpp"
#include "viewer/app/viewer_window.hpp"
#include "viewer/panels/panel_text.hpp"

namespace vemra {
namespace {

constexpr LayerId kL1{1, 0};
constexpr LayerId kL2{2, 0};

Shape rect(int x0, int y0, int x1, int y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

class Frames : public ::testing::Test {
 protected:
  Frames() { testing::prepare_headless_frames(1200, 800); }

  void start(Design design) { window_.emplace(LayoutViewer(std::move(design)), session_.fonts()); }

  void frame() {
    session_.frame([&] { window_->update(); });
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  }

  // Aims at the row's centre. Scroll areas take their size from the
  // previous frame, so rows can move while the layout settles: aim again
  // until the row stays put, then press and release.
  void click(const std::string& key) {
    ImGuiIO& io = ImGui::GetIO();
    for (int settle = 0; settle < 4; ++settle) {
      frame();
      auto it = window_->rows().find(key);
      ASSERT_NE(it, window_->rows().end()) << key;
      const ScreenRect r = it->second;
      const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
      if (settle > 0 && centre.x == io.MousePos.x && centre.y == io.MousePos.y) break;
      io.MousePos = centre;
    }
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // Presses the primary button at `from`, moves to `to` in a few frames and
  // releases there.
  void drag(ImVec2 from, ImVec2 to) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    constexpr int kSteps = 4;
    for (int k = 1; k <= kSteps; ++k) {
      io.MousePos = ImVec2(from.x + (to.x - from.x) * k / kSteps, from.y + (to.y - from.y) * k / kSteps);
      frame();
    }
    io.MouseDown[0] = false;
    frame();
  }

  bool has_row(const std::string& key) const { return window_->rows().count(key) > 0; }
  LayoutViewer& viewer() { return window_->viewer(); }

  viewer::ImGuiSession session_;
  std::optional<ViewerWindow> window_;
};

// A technology without layer records (the layer list then counts styles), a
// spacing rule that the cell "narrow" breaks, and two top cells.
Design two_cell_design() {
  Technology tech;
  tech.name = "t";
  (void)tech.add_rule(DRCRule{"s", "", RuleKind::min_spacing(100), RuleScope::intra(kL1), Severity::Error});
  Library lib("lib");
  CellId a = lib.create_cell("A1");
  lib.get_cell(a)->add_shape_unchecked(kL1, rect(0, 0, 1000, 1000));
  CellId n = lib.create_cell("narrow");
  lib.get_cell(n)->add_shape_unchecked(kL1, rect(0, 0, 20, 1000));
  lib.get_cell(n)->add_shape_unchecked(kL1, rect(30, 0, 50, 1000));
  lib.get_cell(n)->add_shape_unchecked(kL2, rect(0, 0, 500, 500));
  for (Cell* c : {lib.get_cell(a), lib.get_cell(n)}) c->compact_boundaries();
  return Design(tech, lib);
}

TEST_F(Frames, clicking_a_cell_row_selects_it_and_writes_the_selection_lines) {
  start(two_cell_design());
  frame();
  ASSERT_TRUE(has_row("cell:narrow"));
  ::testing::internal::CaptureStderr();
  click("cell:narrow");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[viewer] set_selected_cell: \"narrow\"\n[viewer] set_selected_cell: ensure_styles_initialized\n"),
            std::string::npos)
      << err;
  ASSERT_TRUE(viewer().selected_cell);
  EXPECT_EQ(viewer().design.library.get_cell(*viewer().selected_cell)->name, "narrow");
}

TEST_F(Frames, the_layer_table_lists_new_layers_with_their_halo_switch_off) {
  start(two_cell_design());
  EXPECT_TRUE(viewer().halo_layers.empty());
  frame();
  ASSERT_EQ(viewer().halo_layers.size(), 1u);
  EXPECT_FALSE(viewer().halo_layers.at(kL1));
  click("layer_drc:1:0");
  EXPECT_TRUE(viewer().halo_layers.at(kL1));
  click("cell:narrow");
  frame();
  ASSERT_EQ(viewer().halo_layers.size(), 2u);
  EXPECT_FALSE(viewer().halo_layers.at(kL2));
  EXPECT_TRUE(viewer().halo_layers.at(kL1));  // kept across selections
}

TEST_F(Frames, a_header_whose_count_changes_starts_again_in_its_initial_state) {
  start(two_cell_design());
  frame();
  const std::string tech_header = "header:Technology: t  (1 DBU = 1 nm)";
  click(tech_header);                        // closed at first: open it
  ASSERT_TRUE(has_row("open:Layers  (1)"));  // open at first
  click("header:Layers  (1)");
  EXPECT_FALSE(has_row("open:Layers  (1)"));
  // Selecting "narrow" adds the style of layer 2: the header text changes.
  click("cell:narrow");
  frame();
  EXPECT_TRUE(has_row("open:Layers  (2)"));
}

TEST_F(Frames, clicking_a_violation_row_selects_it_and_zooms_to_it) {
  start(two_cell_design());
  frame();
  click("cell:narrow");
  ASSERT_TRUE(viewer().drc_result);
  ASSERT_FALSE(viewer().drc_result->violations.empty());
  frame();
  Viewport expected = viewer().viewport;
  zoom_to_violation(expected, viewer().drc_result->violations[0]);
  ASSERT_NE(expected.zoom, viewer().viewport.zoom);
  click("violation:0");
  EXPECT_EQ(viewer().selected_violation, std::optional<size_t>(0));
  EXPECT_DOUBLE_EQ(viewer().viewport.zoom, expected.zoom);
  EXPECT_EQ(viewer().viewport.offset, expected.offset);
}

TEST_F(Frames, clear_removes_the_ruler_and_keeps_ruler_mode_on) {
  start(two_cell_design());
  frame();
  click("check:Ruler (drag LMB)");
  ASSERT_TRUE(viewer().ruler_mode);
  viewer().ruler_start = Vertex{0, 0};
  viewer().ruler_end = Vertex{10, 10};
  click("button:Clear");
  EXPECT_FALSE(viewer().ruler_start);
  EXPECT_FALSE(viewer().ruler_end);
  EXPECT_TRUE(viewer().ruler_mode);
}

TEST_F(Frames, switching_violations_off_removes_the_bottom_panel_in_the_same_frame) {
  start(two_cell_design());
  frame();
  EXPECT_EQ(window_->panels().canvas.max.y, 650.0f);
  click("check:Show DRC Violations");
  EXPECT_FALSE(viewer().show_drc_violations);
  EXPECT_EQ(window_->panels().canvas.max.y, 800.0f);
  EXPECT_FALSE(has_row("violation:0"));
}

// Where the panel edges are at first (1200 × 800): left 200, right 900,
// bottom 650; the grips are a few pixels wide around them.
TEST_F(Frames, dragging_a_splitter_resizes_its_panel) {
  struct Case {
    const char* edge;
    ImVec2 from;
    ImVec2 by;
    float PanelSizes::*size;
    float expected;
  };
  const Case cases[] = {
      {"left at 199", {199, 400}, {80, 0}, &PanelSizes::left_width, 280},
      {"left at 200", {200, 300}, {150, 0}, &PanelSizes::left_width, 350},
      {"left at 201", {201, 100}, {-60, 0}, &PanelSizes::left_width, 140},
      {"right at 899", {899, 300}, {-100, 0}, &PanelSizes::right_width, 400},
      {"right at 901", {901, 500}, {120, 0}, &PanelSizes::right_width, 180},
      {"bottom at 650", {500, 650}, {0, -100}, &PanelSizes::bottom_height, 250},
      {"bottom at 651", {400, 651}, {0, 50}, &PanelSizes::bottom_height, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    start(two_cell_design());
    frame();
    drag(c.from, ImVec2(c.from.x + c.by.x, c.from.y + c.by.y));
    frame();
    PanelSizes sizes;
    sizes.*c.size = c.expected;
    const PanelRects want = layout_panels(1200, 800, sizes, true);
    EXPECT_EQ(window_->panels().left, want.left);
    EXPECT_EQ(window_->panels().right, want.right);
    EXPECT_EQ(window_->panels().bottom, want.bottom);
    EXPECT_EQ(window_->panels().canvas, want.canvas);
  }
}

TEST_F(Frames, a_splitter_stops_at_the_panels_minimum) {
  start(two_cell_design());
  frame();
  drag(ImVec2(200, 400), ImVec2(20, 400));
  frame();
  EXPECT_EQ(window_->panels().left.width(), kMinSidePanelWidth);
}

// The characters the toolkit drew, in drawing order, read back from the
// glyph quads of the draw lists (spaces draw nothing and do not appear).
std::string drawn_glyphs() {
  struct Uv {
    float u, v;
    bool operator==(const Uv&) const = default;
  };
  std::vector<std::pair<Uv, std::pair<Uv, ImWchar>>> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) glyphs.push_back({{g.U0, g.V0}, {{g.U1, g.V1}, static_cast<ImWchar>(g.Codepoint)}});
  std::string out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < v.Size;) {
      const Uv first{v[i].uv.x, v[i].uv.y};
      const Uv third{v[i + 2].uv.x, v[i + 2].uv.y};
      auto it = std::find_if(glyphs.begin(), glyphs.end(),
                             [&](const auto& g) { return g.first == first && g.second.first == third; });
      if (it == glyphs.end()) {
        ++i;
        continue;
      }
      const ImWchar c = it->second.second;
      if (c < 0x80) out.push_back(static_cast<char>(c));
      i += 4;
    }
  }
  return out;
}

std::string without_spaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// A cell named `name` (technology, library and layer named alike) that
// places the cell "leaf" as an instance also named `name`.
Design design_named(const std::string& name) {
  Technology tech;
  tech.name = name;
  tech.add_layer_def(kL1, name, LayerStyle{name, Rgba{200, 0, 0, 255}, true, FillStyle::Solid});
  Library lib(name);
  const CellId leaf = lib.create_cell("leaf");
  lib.get_cell(leaf)->add_shape_unchecked(kL1, rect(0, 0, 100, 100));
  const CellId top = lib.create_cell(name);
  lib.get_cell(top)->add_shape_unchecked(kL1, rect(0, 0, 500, 500));
  lib.get_cell(top)->instances.push_back(Instance{name, leaf, Translate{1000, 0}});
  for (CellId id : {leaf, top}) lib.get_cell(id)->compact_boundaries();
  return Design(tech, lib);
}

TEST_F(Frames, names_with_identifier_marks_or_formats_show_whole_in_every_header) {
  for (const std::string name : {"a##b", "x###y", "%s"}) {
    SCOPED_TRACE(name);
    start(design_named(name));
    frame();
    // Room for the longest header.
    drag(ImVec2(900, 300), ImVec2(500, 300));
    const std::string top = fmt::format("Cell: {} (Id(1))", name);
    const std::string tech = fmt::format("Technology: {}  (1 DBU = 1 nm)", name);
    click("header:" + top);
    click("header:Layers (1)");
    click("header:Instances (1)");
    click("header:" + tech);
    click("hier:" + name);
    frame();
    const std::string drawn = drawn_glyphs();
    for (const std::string& header :
         std::vector<std::string>{"Library: " + name, tech, top, "Layer 1:0: " + name + " (1 shapes)",
                                  "Inst: " + name + " -> leaf", "Cell: leaf (Id(0))", name + " (leaf)"}) {
      EXPECT_NE(drawn.find(without_spaces(header)), std::string::npos) << header << "\n in: " << drawn;
    }
    // The hierarchy's header for the top cell is the bare name.
    EXPECT_TRUE(has_row("hier:" + name + " (leaf)"));
  }
}

TEST(FrameFailure, a_frame_that_throws_skips_render_and_the_context_is_still_destroyed) {
  // Debian's ImGui keeps its asserts: rendering with a window left open
  // would abort, destroying the context must not.
  auto session = std::make_unique<viewer::ImGuiSession>();
  testing::prepare_headless_frames(100, 100);
  EXPECT_THROW(session->frame([] {
    ImGui::Begin("open");
    throw std::runtime_error("stop inside a frame");
  }),
               std::runtime_error);
  session.reset();
  // A fresh context works afterwards.
  viewer::ImGuiSession again;
  testing::prepare_headless_frames(100, 100);
  again.frame([] { ImGui::TextUnformatted("fine"); });
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

}  // namespace
}  // namespace vemra
