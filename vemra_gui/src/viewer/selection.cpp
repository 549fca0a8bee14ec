// Construction and cell selection: everything the canvas reads about the
// displayed cell is rebuilt here, once per selection, never per frame.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "drc/run_drc.hpp"
#include "geo/offset.hpp"
#include "util/text.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

namespace {

// Rounded halo corners advance by π/16.
constexpr double kHaloArcStep = 0.19634954084936207;
// Region colour when the layer it shows has no style.
constexpr Rgba kNoStyleGrey{220, 220, 220, 255};

void log_step(std::string_view text) {
  fmt::print(stderr, "[viewer] set_selected_cell: {}\n", text);
}

// Rule thresholds are unsigned; the offsetting takes a signed distance, and a
// threshold past 2^31 - 1 must not turn into a shrink.
int32_t grow_distance(uint32_t threshold) {
  return threshold > uint32_t{std::numeric_limits<int32_t>::max()} ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int32_t>(threshold);
}

size_t shape_count(const Cell& cell) {
  size_t n = 0;
  for (const auto& [id, layer] : cell.layers) n += layer.shapes.size();
  return n;
}

}  // namespace

LayoutViewer::LayoutViewer(Design d) : design(std::move(d)) {
  fmt::print(stderr, "[viewer] LayoutViewer::new: start ({} cells)\n", design.library.cells.size());
  top_cells = find_top_cells(design.library);
  if (!top_cells.empty()) set_selected_cell(top_cells.front());
}

void LayoutViewer::set_selected_cell(CellId cell_id) {
  const Cell* cell = design.library.get_cell(cell_id);
  log_step(quoted(cell != nullptr ? cell->name : debug_text(cell_id)));
  selected_cell = cell_id;
  selected_violation.reset();
  selected_shape.reset();

  log_step("ensure_styles_initialized");
  ensure_styles_initialized();

  log_step("rebuild_cache");
  shape_cache.clear();
  recursive_build_cache(cell_id, Translate{});

  std::optional<Cell> flat;
  if (cell != nullptr && !cell->instances.empty()) {
    log_step("flattening cell with instances...");
    auto flattened = design.library.flatten(cell_id);
    if (flattened) {
      flat = std::move(flattened).value();
      log_step(fmt::format("flatten done ({} shapes)", flat ? shape_count(*flat) : 0));
    } else {
      // A cycle has no flat form: the library cell is checked instead.
      log_step(fmt::format("flatten refused: {}", display_text(flattened.error())));
    }
  }
  flattened_cell = std::move(flat);

  log_step("running DRC...");
  if (flattened_cell) {
    drc_result = run_drc(*flattened_cell, design.technology());
    log_step(fmt::format("DRC done ({} violations)", drc_result->violations.size()));
  } else {
    if (cell != nullptr) {
      drc_result = run_drc(*cell, design.technology());
    } else {
      drc_result.reset();
    }
    log_step("DRC done");
  }

  log_step("building overlay cache...");
  overlay_cache = collect_overlay_entries();
  log_step(fmt::format("overlay cache done ({} entries)", overlay_cache.size()));
}

void LayoutViewer::ensure_styles_initialized() {
  if (!selected_cell) return;
  std::vector<CellId> stack{*selected_cell};
  std::unordered_set<CellId> visited;
  while (!stack.empty()) {
    const CellId id = stack.back();
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    const Cell* cell = design.library.get_cell(id);
    if (cell == nullptr) continue;
    for (const auto& [layer_id, layer] : cell->layers) {
      if (layer_styles.contains(layer_id)) continue;
      const LayerDef* def = design.technology().get_layer_def(layer_id);
      layer_styles.emplace(layer_id, def != nullptr ? def->style : default_layer_style(layer_id));
    }
    for (const Instance& inst : cell->instances) stack.push_back(inst.cell_id);
  }
}

void LayoutViewer::recursive_build_cache(CellId cell_id, const Translate& placement) {
  const Library& library = design.library;
  auto append_own_shapes = [this](const Cell& cell, const Translate& at) {
    for (const auto& [layer_id, layer] : cell.layers) {
      for (const Shape& shape : layer.shapes) shape_cache.push_back({layer_id, shape.transform(at)});
    }
  };

  const Cell* root = library.get_cell(cell_id);
  if (root == nullptr) return;
  append_own_shapes(*root, placement);
  if (!show_instance_origins) return;

  // Depth first with an explicit stack (hierarchies can be very deep); a
  // target already on the current path would repeat for ever and is skipped.
  struct Frame {
    const Cell* cell;
    CellId id;
    Translate placement;
    size_t next_instance;
  };
  std::vector<Frame> path{{root, cell_id, placement, 0}};
  std::unordered_set<CellId> on_path{cell_id};
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next_instance == top.cell->instances.size()) {
      on_path.erase(top.id);
      path.pop_back();
      continue;
    }
    const Instance& inst = top.cell->instances[top.next_instance++];
    const Cell* child = library.get_cell(inst.cell_id);
    if (child == nullptr || on_path.contains(inst.cell_id)) continue;
    const Translate at = top.placement + inst.translate;
    append_own_shapes(*child, at);
    on_path.insert(inst.cell_id);
    path.push_back({child, inst.cell_id, at, 0});
  }
}

std::vector<OverlayEntry> LayoutViewer::collect_overlay_entries() const {
  std::vector<OverlayEntry> entries;
  const Cell* source = nullptr;
  if (flattened_cell) {
    source = &*flattened_cell;
  } else if (selected_cell) {
    source = design.library.get_cell(*selected_cell);
  }
  if (source == nullptr) return entries;
  const Technology& tech = design.technology();

  auto style_color = [this](LayerId id) {
    auto it = layer_styles.find(id);
    return it != layer_styles.end() ? it->second.color : kNoStyleGrey;
  };
  auto push = [&entries](std::vector<Polygon> polygons, std::optional<std::string> label, LayerId layer, Rgba color,
                         bool is_enclosure) {
    if (polygons.empty()) return;
    entries.push_back({std::move(polygons), std::move(label), layer, color, is_enclosure});
  };

  for (const auto& [id, layer] : source->layers) {
    if (layer.boundary().shapes.empty()) continue;
    const Rgba color = style_color(id);
    for (const RuleEntry& entry : tech.rules()) {
      if (!entry.enabled) continue;
      const RuleScope& scope = entry.rule.scope;
      if (auto t = entry.rule.kind.threshold_if(RuleKind::Tag::MinSpacing)) {
        const bool names_layer = scope.layer() == id || (scope.other() && *scope.other() == id);
        if (!names_layer) continue;
        const LayerId other = (scope.is_inter() && scope.layer() == id) ? *scope.other() : scope.layer();
        push(outline_polygons(layer.boundary().expand_round(grow_distance(*t), kHaloArcStep).shapes),
             tech.layer_label(other), id, color, false);
        if (scope.is_intra()) {
          for (const Shape& shape : layer.shapes) {
            Boundary alone;
            alone.push(shape);
            push(outline_polygons(alone.expand_round(grow_distance(*t), kHaloArcStep).shapes), std::nullopt, id, color,
                 false);
          }
        }
      } else if (auto e = entry.rule.kind.threshold_if(RuleKind::Tag::MinEnclosure)) {
        if (!scope.is_inter()) continue;
        const LayerId outer = scope.layer();
        const LayerId inner = *scope.other();
        if (id == outer) {
          const Layer* enclosed = source->get_layer(inner);
          if (enclosed == nullptr || enclosed->boundary().shapes.empty()) continue;
          push(outline_polygons(enclosed->boundary().expand(grow_distance(*e)).shapes), tech.layer_label(inner), id,
               style_color(inner), true);
        } else if (id == inner) {
          const Layer* enclosing = source->get_layer(outer);
          if (enclosing == nullptr) continue;
          std::vector<Polygon> shrunk;
          for (const Shape& shape : enclosing->boundary().shapes) {
            for (const Shape& piece : offset_shape(shape, -grow_distance(*e))) shrunk.push_back(piece.to_polygon());
          }
          push(std::move(shrunk), tech.layer_label(outer), id, style_color(outer), true);
        }
      }
    }
  }
  return entries;
}

}  // namespace vemra
