// One frame of the viewer window: the left, right and bottom panels, the
// canvas, the splitters between them, and the frame time.
#pragma once

#include <optional>

#include "viewer/app/fonts.hpp"
#include "viewer/app/panel_layout.hpp"
#include "viewer/app/widgets.hpp"
#include "viewer/input_frame.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

class ViewerWindow {
 public:
  // Takes the viewer state over; `fonts` are those baked into the current
  // ImGui context's atlas. `last_render_ms`, when given, is the time the
  // window took to render and present the previous frame: the frame time
  // counts it beside the update.
  ViewerWindow(LayoutViewer viewer, const viewer::ViewerFonts& fonts, const float* last_render_ms = nullptr);

  // The per-frame update: call between ImGui::NewFrame and ImGui::Render.
  // Panels are laid out in frame order (left, right, bottom while violations
  // are shown, canvas); a cell selected in a panel is processed at once.
  void update();

  LayoutViewer& viewer() { return viewer_; }
  const LayoutViewer& viewer() const { return viewer_; }
  // Rectangles of the rows, buttons and headers drawn in the last frame.
  const RowRects& rows() const { return rows_; }
  const PanelRects& panels() const { return panels_; }

 private:
  void cells_panel();
  void draw_cell_selector();
  void draw_hierarchy_node(CellId cell_id, const std::string* label, std::optional<CellId>& clicked);
  void layer_table();
  void design_structure_panel();
  void drc_results_panel();
  void canvas_panel();
  void splitters();
  InputFrame read_input(bool hovered, bool active, bool released_on_canvas);

  LayoutViewer viewer_;
  viewer::ViewerFonts fonts_;
  PanelSizes sizes_;
  PanelRects panels_;
  RowRects rows_;
  bool canvas_dragged_ = false;  // the canvas was being dragged last frame
  const float* last_render_ms_;
};

}  // namespace vemra
