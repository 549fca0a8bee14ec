/*
 * Builds each frame of the viewer window with ImGui. update lays out the panels from the display
 * size and the splitter sizes, then fills the left panel (filter, cell list, hierarchy, toggles,
 * layer table) and the right panel (design tree). It recomputes the layout, since a left-panel
 * checkbox can switch the bottom DRC panel, then draws that panel, the canvas and the splitter
 * grips, and stores the frame time. Clickable items record their screen rectangle in rows_ under a
 * text key; rows_ is cleared at the start of every frame. The canvas turns ImGui's mouse state
 * into an InputFrame, passes it to the input handler, then draws through an ImGuiPainter.
 */
#include "viewer/app/viewer_window.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>

#include "viewer/app/imgui_painter.hpp"
#include "viewer/canvas/canvas_drawing.hpp"
#include "viewer/canvas_input.hpp"
#include "viewer/panels/panel_text.hpp"

namespace vemra {
namespace {

// Panels are placed and sized by the code every frame, so the user cannot move, resize, collapse
// or restack them, and nothing is saved.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// ImGui reports wheel notches; the canvas counts pixels.
constexpr float kPixelsPerWheelNotch = 50.0f;
// Splitters are this wide around the panel edge they move.
constexpr float kSplitterGrip = 6.0f;

// An empty layout rectangle can have a negative width or height; it is passed to ImGui as zero.
void begin_panel(const char* id, ScreenRect r, ImGuiWindowFlags extra = 0) {
  ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(r.width(), 0.0f), std::max(r.height(), 0.0f)));
  ImGui::Begin(id, nullptr, kPanelFlags | extra);
}

// Layer identifiers sorted by layer number, then datatype.
template <class Map>
std::vector<LayerId> sorted_layer_ids(const Map& map) {
  // Only the keys are copied; the map's own order does not matter.
  std::vector<LayerId> ids;
  ids.reserve(map.size());
  for (const auto& entry : map) ids.push_back(entry.first);
  // Layer number decides first and datatype breaks ties, so (1, 5) comes before (2, 0).
  std::sort(ids.begin(), ids.end(),
            [](LayerId a, LayerId b) { return a.layer != b.layer ? a.layer < b.layer : a.datatype < b.datatype; });
  return ids;
}

// Example: "layer_visible:3:0" for layer 3, datatype 0.
std::string layer_key(const char* what, LayerId id) {
  return fmt::format("{}:{}:{}", what, id.layer, id.datatype);
}

// Records where the last item was drawn.
void record_item(RowRects& rows, const std::string& key) {
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  // A key recorded twice in one frame keeps the later rectangle.
  rows[key] = ScreenRect{{a.x, a.y}, {b.x, b.y}};
}

// A checkbox with a fixed (never user-supplied) label, recorded as "check:LABEL".
bool checkbox(RowRects& rows, const char* label, bool* value) {
  const bool changed = ImGui::Checkbox(label, value);
  record_item(rows, std::string("check:") + label);
  return changed;
}

constexpr Rgba kErrorText{255, 60, 60, 255};
constexpr Rgba kWarningText{255, 180, 40, 255};
constexpr Rgba kPassedText{0, 255, 0, 255};
constexpr Rgba kNoStyleSwatch{160, 160, 160, 255};

}  // namespace

ViewerWindow::ViewerWindow(LayoutViewer viewer, const viewer::ViewerFonts& fonts, const float* last_render_ms)
    : viewer_(std::move(viewer)), fonts_(fonts), last_render_ms_(last_render_ms) {}

void ViewerWindow::update() {
  // Timing starts before any panel work, so the read-out covers the whole update.
  const auto start = std::chrono::steady_clock::now();
  rows_.clear();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Sizes are clamped before layout as well as after the splitter drag.
  sizes_ = clamped(sizes_);
  // The bottom panel is reserved only when DRC violations are shown.
  panels_ = layout_panels(display.x, display.y, sizes_, viewer_.show_drc_violations);

  begin_panel("##left_panel", panels_.left);
  cells_panel();
  ImGui::End();

  begin_panel("##right_panel", panels_.right);
  design_structure_panel();
  ImGui::End();

  // The left panel's checkbox may just have switched the bottom panel.
  panels_ = layout_panels(display.x, display.y, sizes_, viewer_.show_drc_violations);
  if (viewer_.show_drc_violations) {
    begin_panel("##bottom_panel", panels_.bottom);
    drc_results_panel();
    ImGui::End();
  }

  // The canvas is drawn after the panels so that it uses the final layout. Splitters come last, so
  // a drag changes sizes_ only for the next frame's layout.
  canvas_panel();
  splitters();

  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  // The duration is split into whole seconds and the leftover nanoseconds before going to float,
  // keeping the fraction exact. For example, 1.5 ms is 0 s plus 1500000 ns, which gives 1.5.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  viewer_.frame_time_ms =
      static_cast<float>(static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0f;
  // Most of a frame with many shapes is spent drawing them after the update:
  // the read-out counts the last frame's drawing too.
  if (last_render_ms_ != nullptr) viewer_.frame_time_ms += *last_render_ms_;
}

// --- left panel ---

void ViewerWindow::cells_panel() {
  heading(fonts_, "Cells");
  ImGui::TextUnformatted("Filter:");
  ImGui::SameLine();
  const float button = ImGui::GetFrameHeight();
  // The filter box takes the rest of the row after the clear button and its spacing, but never
  // less than 20 px.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x, 20.0f));
  ImGui::InputText("##filter", &viewer_.cell_filter);
  ImGui::SameLine();
  // The "x" button empties the filter, which shows every cell again.
  if (ImGui::Button("x")) viewer_.cell_filter.clear();
  record_item(rows_, "button:x");
  ImGui::Separator();

  // The cell list gets its own ID scope, separate from the hierarchy's below.
  ImGui::PushID("cell_list_scroll");
  begin_shrinking_area("##cells", 300.0f);
  draw_cell_selector();
  end_shrinking_area("##cells");
  ImGui::PopID();
  ImGui::Separator();

  ImGui::TextUnformatted("Hierarchy:");
  // A click in the tree is only noted while drawing. The selection changes after the whole tree is
  // drawn.
  std::optional<CellId> clicked;
  ImGui::PushID("cell_hier_scroll");
  begin_shrinking_area("##hierarchy", 200.0f);
  // Loops over a copy of top_cells, so a change to viewer_.top_cells during the loop cannot
  // invalidate it.
  for (CellId id : std::vector<CellId>(viewer_.top_cells)) draw_hierarchy_node(id, nullptr, clicked);
  end_shrinking_area("##hierarchy");
  ImGui::PopID();
  if (clicked) viewer_.set_selected_cell(*clicked);
  ImGui::Separator();

  checkbox(rows_, "Show DRC Violations", &viewer_.show_drc_violations);
  checkbox(rows_, "Show Cell AABB", &viewer_.show_cell_aabb);
  checkbox(rows_, "Show DRC Halos (master)", &viewer_.show_drc_halos);
  // Toggling origins rebuilds the shape cache from the selected cell at the identity transform.
  // With no cell selected, only the flag changes.
  if (checkbox(rows_, "Show Instance Origins", &viewer_.show_instance_origins) && viewer_.selected_cell) {
    viewer_.shape_cache.clear();
    viewer_.recursive_build_cache(*viewer_.selected_cell, Translate{});
  }
  ImGui::Separator();

  checkbox(rows_, "Ruler (drag LMB)", &viewer_.ruler_mode);
  ImGui::SameLine();
  // Clear drops both ruler end points; the ruler mode itself stays as it is.
  if (ImGui::Button("Clear")) {
    viewer_.ruler_start.reset();
    viewer_.ruler_end.reset();
  }
  record_item(rows_, "button:Clear");
  ImGui::Separator();

  heading(fonts_, "Layers");
  small_text(fonts_, "Columns: shape visibility | DRC halo");
  layer_table();
  ImGui::Separator();

  ImGui::TextUnformatted("Instructions:");
  small_text(fonts_, "- Right Click: Pan");
  small_text(fonts_, "- Scroll: Zoom");
}

void ViewerWindow::draw_cell_selector() {
  std::optional<CellId> pending;
  // Every row's filter and top-cell check runs each frame over the whole library.
  const auto cells = cells_by_name(viewer_.design.library);
  int row = 0;
  for (const auto& [id, cell] : cells) {
    if (!cell_matches_filter(cell->name, viewer_.cell_filter)) continue;
    const bool top = std::find(viewer_.top_cells.begin(), viewer_.top_cells.end(), id) != viewer_.top_cells.end();
    // IDs come from the row count among shown rows, so cells with equal names still get distinct
    // IDs.
    ImGui::PushID(row++);
    if (text_selectable(cell_row_text(cell->name, top), viewer_.selected_cell == id, &rows_, "cell:" + cell->name))
      pending = id;
    ImGui::PopID();
  }
  // Applied after the loop, so the list is drawn with one consistent selection.
  if (pending) viewer_.set_selected_cell(*pending);
}

void ViewerWindow::draw_hierarchy_node(CellId cell_id, const std::string* label, std::optional<CellId>& clicked) {
  // A cell that the library cannot find draws nothing, and neither do its children.
  const Cell* cell = viewer_.design.library.get_cell(cell_id);
  if (!cell) return;
  // Top-level nodes pass no label and show the cell name. Children pass the instance text built
  // below.
  const std::string text = label ? *label : cell->name;
  const bool selected = viewer_.selected_cell == cell_id;
  // Cells with no instances are plain selectable rows. Others are headers whose children recurse
  // inside.
  if (cell->instances.empty()) {
    // The hashed text is cut to int for the ID.
    ImGui::PushID(static_cast<int>(std::hash<std::string>{}(text)));
    if (text_selectable(text, selected, &rows_, "hier:" + text)) clicked = cell_id;
    ImGui::PopID();
    return;
  }
  bool header_clicked = false;
  // begin_header returns whether the header is open, and sets header_clicked when it was clicked.
  const bool open = begin_header(text, hierarchy_header_key(cell_id, text), false, &header_clicked);
  record_item(rows_, "hier:" + text);
  if (header_clicked) clicked = cell_id;
  // A selected header gets a light-blue outline inset by half a pixel.
  if (selected) {
    // Stroke inside the header rectangle.
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f),
                                        IM_COL32(173, 216, 230, 255), 0.0f, 0, 1.0f);
  }
  if (!open) return;
  int index = 0;
  for (const Instance& inst : cell->instances) {
    const Cell* target = viewer_.design.library.get_cell(inst.cell_id);
    const std::string child = hierarchy_child_text(inst.name, target ? std::string_view(target->name) : "Unknown");
    // Children are scoped by their index, so repeated instances of one cell do not clash.
    ImGui::PushID(index++);
    draw_hierarchy_node(inst.cell_id, &child, clicked);
    ImGui::PopID();
  }
  // end_header is reached only when the header was open.
  end_header();
}

void ViewerWindow::layer_table() {
  // The footer reserves three text lines plus spacing for the instructions below the table. The
  // table always gets at least two rows' height.
  const float footer = 3.0f * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
  const float room = std::max(ImGui::GetContentRegionAvail().y - footer, 2.0f * ImGui::GetFrameHeightWithSpacing());
  begin_shrinking_area("##layers", room);
  int row = 0;
  for (LayerId id : sorted_layer_ids(viewer_.layer_styles)) {
    // Every styled layer gets a halo entry, off by default, the first time it is shown.
    bool& halo = viewer_.halo_layers.try_emplace(id, false).first->second;
    auto style = viewer_.layer_styles.find(id);
    if (style == viewer_.layer_styles.end()) continue;
    ImGui::PushID(row++);
    swatch(style->second.color, 15.0f);
    ImGui::SameLine();
    ImGui::Checkbox("##visible", &style->second.visible);
    record_item(rows_, layer_key("layer_visible", id));
    // The name sits at inner spacing, close to its visibility checkbox.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(style->second.name.c_str(), style->second.name.c_str() + style->second.name.size());
    ImGui::SameLine();
    // The DRC box edits halo_layers in place through the reference taken above.
    ImGui::Checkbox("DRC", &halo);
    record_item(rows_, layer_key("layer_drc", id));
    ImGui::PopID();
  }
  end_shrinking_area("##layers");
}

// --- right panel ---

void ViewerWindow::design_structure_panel() {
  heading(fonts_, "Design Structure");
  ImGui::Separator();
  // The child window fills what is left of the panel, so the tree scrolls by itself.
  ImGui::BeginChild("##structure", ImVec2(0, 0));
  const Technology& tech = viewer_.design.technology();
  const Library& lib = viewer_.design.library;
  if (begin_header("Design", "Design", true, nullptr, &rows_)) {
    const std::string tech_text = technology_header(tech);
    if (begin_header(tech_text, tech_text, false, nullptr, &rows_)) {
      // The grid line is shown only when a grid is set (non-zero).
      if (tech.drc_grid_dbu != 0) ImGui::TextUnformatted(drc_grid_text(tech).c_str());
      // Counts only enabled rules; with none, the line is left out.
      const auto enabled =
          std::count_if(tech.rules().begin(), tech.rules().end(), [](const RuleEntry& e) { return e.enabled; });
      if (enabled > 0) ImGui::TextUnformatted(fmt::format("Active DRC rules: {}", enabled).c_str());
      const auto& infos = tech.iter_layer_info();
      // Counts the technology's layer infos, or the styled layers when the technology lists none.
      const size_t count = infos.empty() ? viewer_.layer_styles.size() : infos.size();
      const std::string layers_text = fmt::format("Layers  ({})", count);
      if (begin_header(layers_text, layers_text, true, nullptr, &rows_)) {
        int row = 0;
        if (!infos.empty()) {
          for (LayerId id : sorted_layer_ids(infos)) {
            const LayerInfo& info = infos.at(id);
            auto style = viewer_.layer_styles.find(id);
            ImGui::PushID(row++);
            // A technology layer with no style gets a grey swatch.
            swatch(style == viewer_.layer_styles.end() ? kNoStyleSwatch : style->second.color, 12.0f);
            ImGui::SameLine();
            ImGui::TextUnformatted(layer_number_text(id).c_str());
            ImGui::SameLine();
            ImGui::TextUnformatted(info.def.name.c_str(), info.def.name.c_str() + info.def.name.size());
            const auto abbrev = tech.layer_abbrev(id);
            // The abbreviation is shown only when present, non-empty and different from the name.
            if (abbrev && !abbrev->empty() && *abbrev != info.def.name) {
              ImGui::SameLine();
              weak_text(fmt::format("({})", *abbrev));
            }
            ImGui::PopID();
          }
        } else {
          for (LayerId id : sorted_layer_ids(viewer_.layer_styles)) {
            const LayerStyle& style = viewer_.layer_styles.at(id);
            ImGui::PushID(row++);
            swatch(style.color, 12.0f);
            ImGui::SameLine();
            ImGui::TextUnformatted(layer_number_text(id).c_str());
            ImGui::SameLine();
            ImGui::TextUnformatted(style.name.c_str(), style.name.c_str() + style.name.size());
            ImGui::PopID();
          }
        }
        end_header();
      }
      end_header();
    }
    const std::string lib_text = fmt::format("Library: {}", lib.name);
    if (begin_header(lib_text, lib_text, true, nullptr, &rows_)) {
      for (const auto& [id, cell] : lib.cells) {
        const std::string cell_text = fmt::format("Cell: {} ({})", cell.name, debug_text(id));
        // The ID is the cell's number, or -1 for a detached cell.
        ImGui::PushID(id.is_detached() ? -1 : static_cast<int>(id.number()));
        // The destructor pops the ID on every path out of the loop body, including the continue
        // when the header is closed.
        struct PopId {
          ~PopId() { ImGui::PopID(); }
        } pop_cell_scope;
        if (!begin_header(cell_text, cell_text, false, nullptr, &rows_)) continue;
        if (!cell.layers.empty()) {
          const std::string layers_text = fmt::format("Layers ({})", cell.layers.size());
          if (begin_header(layers_text, layers_text, false, nullptr, &rows_)) {
            for (const auto& [layer_id, layer] : cell.layers) {
              const std::string layer_text = cell_layer_header(layer_id, tech, layer.shapes.size());
              // Layer and datatype are packed into one ID. Layer 3, datatype 2 gives 3 << 16 | 2 =
              // 196610.
              ImGui::PushID(static_cast<int>(uint32_t{layer_id.layer} << 16 | layer_id.datatype));
              if (begin_header(layer_text, layer_text, false, nullptr, &rows_)) {
                for (const std::string& row : shape_rows(layer.shapes)) ImGui::TextUnformatted(row.c_str());
                end_header();
              }
              ImGui::PopID();
            }
            end_header();
          }
        }
        if (!cell.instances.empty()) {
          const std::string inst_text = fmt::format("Instances ({})", cell.instances.size());
          if (begin_header(inst_text, inst_text, false, nullptr, &rows_)) {
            int index = 0;
            for (const Instance& inst : cell.instances) {
              const std::string head = instance_header(inst, lib);
              ImGui::PushID(index++);
              struct PopId {
                ~PopId() { ImGui::PopID(); }
              } pop_instance_scope;
              // The guard object pops the instance ID when the continue skips a closed header.
              if (!begin_header(head, head, false, nullptr, &rows_)) continue;
              ImGui::TextUnformatted(fmt::format("Target ID: {}", debug_text(inst.cell_id)).c_str());
              ImGui::TextUnformatted(
                  fmt::format("Offset: {}", debug_text(Vertex{inst.translate.x, inst.translate.y})).c_str());
              ImGui::TextUnformatted(fmt::format("Orient: {}", name_of(inst.translate.orientation)).c_str());
              // Target statistics appear only when the target cell exists.
              if (const Cell* target = lib.get_cell(inst.cell_id))
                small_text(fonts_, fmt::format("Target Stats: {} layers, {} instances", target->layers.size(),
                                               target->instances.size()));
              end_header();
            }
            end_header();
          }
        }
        // The boundary is shown for every open cell, with or without layers or instances.
        ImGui::TextUnformatted(fmt::format("Boundary: {}", debug_text(cell.cell_boundary.aabb)).c_str());
        end_header();
      }
      end_header();
    }
    end_header();
  }
  ImGui::EndChild();
}

// --- bottom panel ---

void ViewerWindow::drc_results_panel() {
  // Without a result, the panel shows only a hint; neither the heading nor the list is drawn.
  if (!viewer_.drc_result) {
    ImGui::TextUnformatted("No DRC results (select a cell)");
    return;
  }
  const DrcResult& result = *viewer_.drc_result;
  heading(fonts_, "DRC Results");
  // The counts and PASSED share the heading's line.
  if (result.error_count() > 0) {
    ImGui::SameLine();
    coloured_text(kErrorText, fmt::format("{} errors", result.error_count()));
  }
  if (result.warning_count() > 0) {
    ImGui::SameLine();
    coloured_text(kWarningText, fmt::format("{} warnings", result.warning_count()));
  }
  if (result.passed()) {
    ImGui::SameLine();
    coloured_text(kPassedText, "PASSED");
  }
  ImGui::Separator();
  // A click is noted while drawing and applied after the child window ends.
  std::optional<size_t> recorded;
  const Technology& tech = viewer_.design.technology();
  ImGui::BeginChild("##violations", ImVec2(0, 0));
  for (size_t i = 0; i < result.violations.size(); ++i) {
    const Violation& v = result.violations[i];
    // Rows are scoped by index, so identical violation texts still get distinct IDs.
    ImGui::PushID(static_cast<int>(i));
    if (v.severity() == Severity::Error)
      coloured_text(kErrorText, "X");
    else
      coloured_text(kWarningText, "!");
    ImGui::SameLine();
    // The row shows as selected when its index equals selected_violation.
    if (text_selectable(violation_row_text(v, tech), viewer_.selected_violation == i, &rows_,
                        fmt::format("violation:{}", i)))
      recorded = i;
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (recorded) {
    viewer_.selected_violation = *recorded;
    // Selecting a row also zooms the viewport onto that violation.
    if (*recorded < result.violations.size()) zoom_to_violation(viewer_.viewport, result.violations[*recorded]);
  }
}

// --- canvas ---

InputFrame ViewerWindow::read_input(bool hovered, bool active, bool released_on_canvas) {
  const ImGuiIO& io = ImGui::GetIO();
  InputFrame in;
  // Hover stays empty when ImGui has no valid mouse position.
  if (ImGui::IsMousePosValid()) in.hover = ScreenPoint{io.MousePos.x, io.MousePos.y};
  const float threshold_sq = io.MouseDragThreshold * io.MouseDragThreshold;
  // The primary, secondary, middle order matches ImGui's button indices 0, 1 and 2.
  ButtonState* states[3] = {&in.primary, &in.secondary, &in.middle};
  bool click_without_drag = false;
  bool dragging = false;
  for (int b = 0; b < 3; ++b) {
    ButtonState& s = *states[b];
    s.down = io.MouseDown[b];
    s.pressed = ImGui::IsMouseClicked(b);
    s.released = ImGui::IsMouseReleased(b);
    // A click is a release whose largest drag distance stayed under the threshold. Both values are
    // squared, so a threshold of 6 compares against 36.
    s.clicked = s.released && io.MouseDragMaxDistanceSqr[b] < threshold_sq;
    click_without_drag |= s.clicked;
    dragging |= ImGui::IsMouseDragging(b);
  }
  // The wheel counts only over the canvas; one notch is 50 px.
  in.scroll_y = hovered ? io.MouseWheel * kPixelsPerWheelNotch : 0.0f;
  in.shift = io.KeyShift;
  const bool dragged = active && dragging;
  in.canvas.dragged = dragged;
  // drag_started is true only on the first dragged frame, using canvas_dragged_ from the previous
  // frame.
  in.canvas.drag_started = dragged && !canvas_dragged_;
  canvas_dragged_ = dragged;
  // A canvas click needs the release on the canvas and any button released without a drag.
  in.canvas.clicked = released_on_canvas && click_without_drag;
  // The interaction point is set only while the canvas is active or was just released.
  if ((active || released_on_canvas) && in.hover) in.canvas.interact_pos = in.hover;
  if (dragged) in.canvas.drag_delta = ScreenPoint{io.MouseDelta.x, io.MouseDelta.y};
  return in;
}

void ViewerWindow::canvas_panel() {
  // Zero padding makes the canvas start at the window's corner. The push is popped right after
  // Begin, which reads it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  begin_panel("##canvas_panel", panels_.canvas, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The canvas rectangle comes from the cursor and the free region, and is never inverted.
  const ScreenRect canvas{{at.x, at.y}, {at.x + std::max(avail.x, 0.0f), at.y + std::max(avail.y, 0.0f)}};
  // An item of no size cannot take input; the canvas then only records its size.
  const bool released = ImGui::InvisibleButton(
      "##canvas", ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)),
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  // Hover and active refer to the last item, so they must be read right after the invisible
  // button.
  const InputFrame in = read_input(ImGui::IsItemHovered(), ImGui::IsItemActive(), released);
  // Input is handled before drawing, so this frame already shows its effect.
  handle_canvas_input(viewer_, canvas, in);
  {
    // The block ends the painter before End, so its blend reset and clip pop land in this window's
    // list.
    ImGuiPainter painter(*ImGui::GetWindowDrawList(), canvas, fonts_);
    draw_canvas(viewer_, painter, canvas, in.hover);
  }
  ImGui::End();
}

void ViewerWindow::splitters() {
  // A grip rectangle, the size it edits, the sign that maps pointer motion to that size, and the
  // axis it follows.
  struct Bar {
    const char* id;
    ScreenRect rect;
    float* value;
    float sign;
    bool horizontal_drag;
  };
  // g is 3, so each grip is 6 px wide, centred on the edge it moves.
  const float g = kSplitterGrip / 2;
  std::vector<Bar> bars = {
      {"##split_left",
       {{panels_.left.max.x - g, 0}, {panels_.left.max.x + g, panels_.left.max.y}},
       &sizes_.left_width,
       1.0f,
       true},
      {"##split_right",
       {{panels_.right.min.x - g, 0}, {panels_.right.min.x + g, panels_.right.max.y}},
       &sizes_.right_width,
       -1.0f,
       true},
  };
  // The bottom splitter exists only with the bottom panel, and spans the width between the side
  // panels.
  if (viewer_.show_drc_violations)
    bars.push_back(
        {"##split_bottom",
         {{panels_.bottom.min.x, panels_.bottom.min.y - g}, {panels_.bottom.max.x, panels_.bottom.min.y + g}},
         &sizes_.bottom_height,
         -1.0f,
         false});
  const ImGuiIO& io = ImGui::GetIO();
  for (const Bar& bar : bars) {
    // At least 1 px each way, so the window and its button still exist for an empty edge.
    const ImVec2 size(std::max(bar.rect.width(), 1.0f), std::max(bar.rect.height(), 1.0f));
    ImGui::SetNextWindowPos(ImVec2(bar.rect.min.x, bar.rect.min.y));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // A minimum size of 1 keeps ImGui from widening the thin grip window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::Begin(bar.id, nullptr, kPanelFlags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    // Windows that never come to the front on focus are listed behind all
    // others when they are made, so the panels would take the pointer over
    // the grips: put each grip on top of everything, every frame (a panel's
    // scroll areas are windows that can be made later).
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::InvisibleButton("##grip", size);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
      ImGui::SetMouseCursor(bar.horizontal_drag ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    // Dragging the right splitter 10 px left gives a delta of -10, times -1, so the right panel
    // grows by 10.
    if (ImGui::IsItemActive()) *bar.value += bar.sign * (bar.horizontal_drag ? io.MouseDelta.x : io.MouseDelta.y);
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    if (bar.horizontal_drag) {
      const float x = (bar.rect.min.x + bar.rect.max.x) / 2;
      ImGui::GetWindowDrawList()->AddLine(ImVec2(x, bar.rect.min.y), ImVec2(x, bar.rect.max.y), line);
    } else {
      const float y = (bar.rect.min.y + bar.rect.max.y) / 2;
      ImGui::GetWindowDrawList()->AddLine(ImVec2(bar.rect.min.x, y), ImVec2(bar.rect.max.x, y), line);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
  }
  // Clamped after the drag, so left_width 100 dragged 10 px left ends at 96, not 90.
  sizes_ = clamped(sizes_);
}

}  // namespace vemra
