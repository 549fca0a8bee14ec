// The library's insertions across cells: checked and maintained shape
// insertion, instance insertion, keep-out propagation and the per-cell rebuild.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include "errors/diagnostic.hpp"
#include "geo/region_pieces.hpp"
#include "insertion/interaction.hpp"
#include "insertion/placement.hpp"
#include "library/library.hpp"
#include "rules/rule.hpp"

namespace vemra {

namespace {

void report(const DrcError& error) {
  fmt::print(stderr, "{}\n", render_report(to_diagnostic(error), RenderMode::Plain));
}

// The members placed by `t` with their own turn, as a boundary (not compacted).
Boundary placed(const Boundary& b, const Translate& t) {
  std::vector<Shape> shapes = placed_region_shapes(b.shapes, t);
  AABB box = kEmptyAABB;
  for (const Shape& s : shapes) box = AABB::union_of(box, s.aabb());
  return Boundary(std::move(shapes), box);
}

// Adds the members to a cell's keep-out boundary: united with the members
// they touch, the rest left as it is.
void add_to_keep_out(Cell& cell, const Boundary& delta) {
  merge_indexed(cell.cell_boundary, cell.keep_out_index, delta);
}

}  // namespace

bool Library::has_ancestor(CellId cell, CellId ancestor) const {
  return has_any_ancestor(cell, std::span<const CellId>(&ancestor, 1));
}

bool Library::has_any_ancestor(CellId cell, std::span<const CellId> ancestors) const {
  std::unordered_set<CellId> seen{cell};
  std::vector<CellId> todo{cell};
  while (!todo.empty()) {
    const Cell* c = get_cell(todo.back());
    todo.pop_back();
    if (!c) continue;
    for (CellId p : c->parents) {
      if (std::find(ancestors.begin(), ancestors.end(), p) != ancestors.end()) return true;
      if (seen.insert(p).second) todo.push_back(p);
    }
  }
  return false;
}

bool Library::add_shape_to_cell(CellId cell_id, LayerId layer_id, Shape shape) {
  if (!technology) return add_shape_to_cell_unchecked(cell_id, layer_id, std::move(shape));
  const Cell* cell = get_cell(cell_id);
  if (!cell) {
    report(DrcError::LayerNotFound{debug_text(cell_id), layer_id});
    return false;
  }
  bool legal = false;
  if (cell->get_layer(layer_id)) {
    legal = is_legal_placement(shape, Translate{}, *cell, layer_id);
  } else {
    // The first shape of a layer meets the regions the layer is about to get.
    Cell probe(cell->name);
    Layer& fresh = probe.layers.edit_or_create(layer_id).layer;
    apply_target_entries(fresh, target_entries(*cell, layer_id, *technology));
    legal = is_legal_placement(shape, Translate{}, probe, layer_id);
  }
  if (!legal) {
    report(DrcError::ShapeRejected{cell->name, layer_id});
    return false;
  }
  return add_shape_to_cell_unchecked(cell_id, layer_id, std::move(shape));
}

bool Library::add_shape_to_cell_unchecked(CellId cell_id, LayerId layer_id, Shape shape) {
  Cell* cell = get_cell(cell_id);
  if (!cell) {
    fmt::print(stderr, "add_shape_to_cell_unchecked: cell {} not found\n", debug_text(cell_id));
    return false;
  }
  Boundary added;
  added.push(shape);
  const bool short_polygon = is_short_polygon(shape);
  const uint64_t version_before = cell->version;
  cell->add_shape_unchecked(layer_id, std::move(shape));
  if (!technology) {
    if (short_polygon) leave_out_short_polygons(cell->layers.edit_at(layer_id).edit_boundary());
    return true;
  }

  // Layers whose maps are complete: kept so by the insertions since the last
  // one recorded (nothing else changed the cell or the rules), or fresh.
  const uint64_t rules = technology->rules_version();
  Maintained& record = maintained_[cell_id];
  if (record.rules_version != rules || record.cell_version != version_before) {
    record.layers.clear();
    record.enclosures.clear();
  }
  for (const auto& [id, layer] : cell->layers) {
    if (layer.rules_stamp == rules && layer.cell_stamp == version_before) record.layers.insert(id);
  }
  update_cache_for_new_shape(*cell, layer_id, added.shapes.front(), *technology, record.layers.contains(layer_id),
                             &record.enclosures);
  record.rules_version = rules;
  record.cell_version = cell->version;
  record.layers.insert(layer_id);
  const uint32_t spacing = keep_out_spacing(*technology, layer_id);
  Boundary delta = spacing == 0 ? std::move(added) : added.expand(threshold_distance(spacing));
  add_to_keep_out(*cell, delta);
  if (short_polygon) {
    // Merged like any shape, it stopped there if it touched a member; alone,
    // it is left out of the outlines, where it would stop later insertions.
    leave_out_short_polygons(cell->layers.edit_at(layer_id).edit_boundary());
    if (leave_out_short_polygons(cell->cell_boundary)) cell->keep_out_index.drop();
    leave_out_short_polygons(delta);
  }
  propagate_cell_boundary_delta(cell_id, delta);
  return true;
}

bool Library::add_instance_to_cell(CellId parent_id, CellId child_id, Instance instance) {
  Cell* parent = get_cell(parent_id);
  Cell* child = get_cell(child_id);
  if (!parent || !child) return false;
  // A cell inside its own subtree would make every walk up or down endless.
  // The instance's master is usually the child itself: each direction is
  // then one walk, not two over the same cells.
  const CellId masters[] = {child_id, instance.cell_id};
  const std::span<const CellId> both(masters, child_id == instance.cell_id ? 1 : 2);
  if (reaches_from_any(both, parent_id) || has_any_ancestor(parent_id, both)) return false;
  Boundary delta = placed(child->cell_boundary, instance.translate);
  add_to_keep_out(*parent, delta);
  parent->instances.push_back(std::move(instance));
  ++parent->version;
  child->parents.insert(parent_id);
  propagate_cell_boundary_delta(parent_id, delta);
  return true;
}

void Library::propagate_cell_boundary_delta(CellId cell_id, const Boundary& delta) {
  if (!get_cell(cell_id)) return;
  // Depth first with an explicit stack (hierarchies can be very deep): each
  // frame carries its cell's placed delta to the cell's parents, instance by
  // instance. A cell already on the current path is not entered again, so a
  // cyclic parent chain ends.
  struct Frame {
    CellId cell;
    Boundary delta;
    std::vector<CellId> parents;
    size_t parent_at = 0;
    size_t instance_at = 0;
  };
  std::vector<Frame> stack;
  std::unordered_set<CellId> on_path;
  auto enter = [&](CellId id, Boundary d) {
    const Cell* c = get_cell(id);
    on_path.insert(id);
    stack.push_back(Frame{id, std::move(d), std::vector<CellId>(c->parents.begin(), c->parents.end())});
  };
  enter(cell_id, delta);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.parent_at == top.parents.size()) {
      on_path.erase(top.cell);
      stack.pop_back();
      continue;
    }
    const CellId parent_id = top.parents[top.parent_at];
    Cell* parent = get_cell(parent_id);
    size_t k = top.instance_at;
    if (parent && !on_path.contains(parent_id)) {
      while (k < parent->instances.size() && parent->instances[k].cell_id != top.cell) ++k;
    }
    if (!parent || on_path.contains(parent_id) || k == parent->instances.size()) {
      ++top.parent_at;
      top.instance_at = 0;
      continue;
    }
    top.instance_at = k + 1;
    Boundary d = placed(top.delta, parent->instances[k].translate);
    add_to_keep_out(*parent, d);
    enter(parent_id, std::move(d));  // may move `top`: not used after this
  }
}

void Library::rebuild_cache_for_cell(CellId cell_id) {
  Cell* cell = get_cell(cell_id);
  if (!cell) return;
  Boundary keep_out;
  for (const Instance& inst : cell->instances) {
    if (const Cell* master = get_cell(inst.cell_id)) keep_out.merge(placed(master->cell_boundary, inst.translate));
  }
  if (!technology) return;
  rebuild_interaction_cache(*cell, *technology);
  for (const auto& [id, layer] : cell->layers) {
    if (layer.boundary().shapes.empty()) continue;
    keep_out.merge(layer.boundary().expand(threshold_distance(keep_out_spacing(*technology, id))));
  }
  cell->cell_boundary = std::move(keep_out);
  cell->keep_out_index.drop();
}

}  // namespace vemra
