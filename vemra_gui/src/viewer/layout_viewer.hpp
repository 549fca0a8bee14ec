// The whole state of the viewer window, and the operations on it that need
// no toolkit: construction, cell selection, the dashed outlines, cell boxes
// and snapping. The window layer owns one LayoutViewer per window.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drc/violation.hpp"
#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"
#include "library/cell.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "project/design.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"
#include "viewer/overlay_entry.hpp"
#include "viewer/painter.hpp"
#include "viewer/viewport/viewport.hpp"

namespace vemra {

// A shape of the displayed cell in that cell's coordinates, with the layer
// it came from.
struct CachedShape {
  LayerId layer;
  Shape shape;
};

// Owns everything it holds; nothing refers into `design` from outside.
struct LayoutViewer {
  // The design shown; never changed after construction.
  Design design;
  // Display style per layer: entries are added by cell selection, never
  // replaced or removed (the layer table flips their visible flag).
  std::unordered_map<LayerId, LayerStyle> layer_styles;
  // The displayed cell's shapes, instances expanded (own shapes first).
  std::vector<CachedShape> shape_cache;
  std::optional<DrcResult> drc_result;
  // Per-layer switch for drawing the layer's overlay entries (off at first).
  std::unordered_map<LayerId, bool> halo_layers;
  // Flattened copy of the displayed cell; only when it has instances.
  std::optional<Cell> flattened_cell;
  std::vector<OverlayEntry> overlay_cache;
  // Cells no cell instantiates, ascending (all cells when every one is
  // instantiated); fixed at construction.
  std::vector<CellId> top_cells;
  std::string cell_filter;
  std::optional<CellId> selected_cell;
  // Index into drc_result's violations; readers ignore one out of range.
  std::optional<size_t> selected_violation;
  // Index into shape_cache; readers ignore one out of range.
  std::optional<size_t> selected_shape;
  Viewport viewport;
  // World points in DBU.
  std::optional<Vertex> ruler_start;
  std::optional<Vertex> ruler_end;
  std::optional<Vertex> hover_snap;
  float frame_time_ms = 0.0f;
  bool show_cell_aabb = true;
  bool show_instance_origins = true;
  bool show_drc_violations = true;
  bool show_drc_halos = true;
  bool ruler_mode = false;

  // Takes the design over, writes "[viewer] LayoutViewer::new: start ({} cells)"
  // to standard error and selects the first top cell (nothing for an empty
  // library). Stops when the design has no technology and a cell is selected.
  explicit LayoutViewer(Design design);

  // --- cell selection ---
  // Makes `cell_id` the displayed cell and rebuilds styles, shape cache,
  // flattened copy, rule-check result and overlays, writing each step to
  // standard error. An id not in the library is recorded with empty caches.
  // An instance cycle below the cell is reported ("flatten refused: ...") and
  // the library cell itself is checked.
  void set_selected_cell(CellId cell_id);
  // Appends the shapes of the cell's instance tree, placed by `placement`, to
  // shape_cache: each cell's own shapes, then its instances in list order
  // (only while show_instance_origins is on). A target already on the
  // current path is skipped, so a cycle ends.
  void recursive_build_cache(CellId cell_id, const Translate& placement);
  // Gives every layer of the selected cell's instance tree a style, unless it
  // has one already.
  void ensure_styles_initialized();
  // The rule halos and enclosure regions of the displayed cell. Each layer is
  // united before it is grown (the same region, without the cost of
  // overlapping copies), and the halo of a shape that repeats moved is made
  // once and moved along: about n log n in the number of shapes.
  std::vector<OverlayEntry> collect_overlay_entries() const;
  // The same entries built plainly: every layer grown member by member and
  // every shape's halo made anew. The reference for the fast form.
  std::vector<OverlayEntry> collect_overlay_entries_plain() const;

  // --- drawing operations (screen pixels through `viewport`) ---
  // Cell box outline, origin marker and name; `clip_rect` is the canvas.
  void draw_cell_aabb(Painter& painter, ScreenRect clip_rect, const AABB& box, std::string_view name) const;
  // Dashed closed outline (spacing or enclosure pattern), with the label
  // above the box when one is given and the text would be at least 7 px.
  // Only the dashes that reach the painter's clip rectangle are drawn.
  void draw_polygon_dashed(Painter& painter, const Polygon& polygon, Rgba color, bool is_enclosure,
                           std::optional<std::string_view> label) const;
  // Every rectangle and polygon dashed (paths left out); the label goes with
  // the one of largest box area (the last of equals).
  void draw_boundary_dashed(Painter& painter, const std::vector<Shape>& shapes, Rgba color, bool is_enclosure,
                            std::string_view label) const;
  // Box of the displayed library cell grown by its rule margins (the empty
  // box when nothing is selected). The library cell, not the flattened copy:
  // the copy has no cell outline.
  AABB displayed_cell_box() const;

  // --- snapping (screen point in, world point in DBU out) ---
  // Nearest shape vertex within 10 px; the first of equals.
  std::optional<Vertex> snap_to_shape_vertex(ScreenPoint point) const;
  // Nearest point on a shape edge within 14 px; the first of equals.
  std::optional<Vertex> snap_to_shape_edge(ScreenPoint point) const;
};

// The rectangles (as their corner polygons) and polygons of a shape list, in
// order; paths are left out.
std::vector<Polygon> outline_polygons(const std::vector<Shape>& shapes);

// Index of the polygon with the largest box area (64-bit), the last of
// equals: the one a dashed region's label goes with. 0 for an empty list.
size_t index_of_largest_box(std::span<const Polygon> polygons);

// Top cells of a library: the cells no stored cell instantiates, or every
// cell when each is instantiated; Detached first, then by number.
std::vector<CellId> find_top_cells(const Library& library);

// Style of a layer the technology does not define: "Layer {L}:{D}", a colour
// derived from the layer number alone, visible, Solid.
LayerStyle default_layer_style(LayerId layer);

// The cell's outline box grown, layer by layer, by the largest enabled
// spacing threshold (either layer of the rule) or enclosure threshold (the
// enclosed layer) naming the layer. An empty outline is returned unchanged.
AABB drc_bounded_aabb(const Cell& cell, const std::vector<RuleEntry>& rules);

}  // namespace vemra
