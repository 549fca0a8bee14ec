/*
 * Finds a library's top cells, styles layers the technology does not define and computes the
 * rule-grown box of the displayed cell. find_top_cells counts instances per target and keeps the
 * cells counted zero. drc_bounded_aabb takes each layer's largest enabled spacing or enclosure
 * margin, grows that layer's box by it and unites the result with the cell outline.
 * displayed_cell_box applies it to the selected library cell.
 */
#include "viewer/layout_viewer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "util/numeric.hpp"

namespace vemra {

namespace {

bool cell_id_less(const CellId& a, const CellId& b) {
  // Detached ids come before numbered ones; of two detached ids neither is less than the other, so
  // they count as equal.
  if (a.is_detached() || b.is_detached()) return a.is_detached() && !b.is_detached();
  return a.number() < b.number();
}

}  // namespace

std::vector<CellId> find_top_cells(const Library& library) {
  std::unordered_map<CellId, uint64_t> counts;
  // Seeding each library cell with 0 is what lets a cell no one instantiates appear among the
  // counts at all.
  for (const auto& [id, cell] : library.cells) counts.try_emplace(id, 0);
  // Targets outside the library are counted too; they never become top cells.
  for (const auto& [id, cell] : library.cells) {
    for (const Instance& inst : cell.instances) ++counts[inst.cell_id];
  }
  std::vector<CellId> top;
  for (const auto& [id, count] : counts) {
    if (count == 0) top.push_back(id);
  }
  // Every cell instantiated by another (a cycle): offer all of them.
  if (top.empty()) {
    for (const auto& [id, cell] : library.cells) top.push_back(id);
  }
  // The map's iteration order is unspecified; sorting gives the list its order by number.
  std::sort(top.begin(), top.end(), cell_id_less);
  return top;
}

LayerStyle default_layer_style(LayerId layer) {
  const uint32_t l = layer.layer;
  // The colour comes from the layer number only: layer 3 gives red 300 % 255 = 45, green 250, blue
  // 260 % 255 = 5.
  return LayerStyle{fmt::format("Layer {}:{}", layer.layer, layer.datatype),
                    Rgba{static_cast<uint8_t>((l * 100u) % 255u), static_cast<uint8_t>((l * 50u + 100u) % 255u),
                         static_cast<uint8_t>((l * 20u + 200u) % 255u), 255},
                    true, FillStyle::Solid};
}

AABB drc_bounded_aabb(const Cell& cell, const std::vector<RuleEntry>& rules) {
  constexpr int32_t kEmptyMinX = std::numeric_limits<int32_t>::max();
  AABB result = cell.cell_boundary.aabb;
  if (result.min.x == kEmptyMinX) return result;

  std::unordered_map<LayerId, uint32_t> margins;
  auto widen = [&margins](LayerId layer, uint32_t m) {
    uint32_t& slot = margins[layer];
    // operator[] starts a new layer at 0, so each layer keeps the largest threshold among the
    // rules naming it.
    slot = std::max(slot, m);
  };
  for (const RuleEntry& entry : rules) {
    if (!entry.enabled) continue;
    const DRCRule& rule = entry.rule;
    if (auto t = rule.kind.threshold_if(RuleKind::Tag::MinSpacing)) {
      widen(rule.scope.layer(), *t);
      if (auto other = rule.scope.other()) widen(*other, *t);
    } else if (auto e = rule.kind.threshold_if(RuleKind::Tag::MinEnclosure)) {
      if (auto inner = rule.scope.other()) widen(*inner, *e);
    }
  }

  for (const auto& [id, layer] : cell.layers) {
    auto it = margins.find(id);
    if (it == margins.end() || it->second == 0) continue;
    AABB box = layer.boundary().aabb;
    if (box.min.x == kEmptyMinX) continue;
    if (box.max.x >= box.min.x && box.max.y >= box.min.y) {
      // Wraps like the rest of the box arithmetic; a margin beyond 2^31 wraps too.
      const int32_t m = static_cast<int32_t>(it->second);
      box = AABB{{wrapping_sub(box.min.x, m), wrapping_sub(box.min.y, m)},
                 {wrapping_add(box.max.x, m), wrapping_add(box.max.y, m)}};
    }
    result = AABB::union_of(result, box);
  }
  return result;
}

AABB LayoutViewer::displayed_cell_box() const {
  if (!selected_cell) return AABB::EMPTY;
  const Cell* cell = design.library.get_cell(*selected_cell);
  if (cell == nullptr) return AABB::EMPTY;
  return drc_bounded_aabb(*cell, design.technology().rules());
}

}  // namespace vemra
