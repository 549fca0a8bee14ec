#include "library/cell.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "library/library.hpp"

namespace vemra {

std::vector<Shape> transformed_shapes(const std::vector<Shape>& shapes, const Translate& translate) {
  std::vector<Shape> out;
  out.reserve(shapes.size());
  for (const Shape& s : shapes) out.push_back(s.transform(translate));
  return out;
}

std::vector<Shape> placed_region_shapes(const std::vector<Shape>& shapes, const Translate& translate) {
  if (!is_mirrored(translate.orientation)) return transformed_shapes(shapes, translate);
  // A mirror turns a polygon the other way: its points are placed in reverse
  // order, so that it keeps its master member's turn and is classified once.
  std::vector<Shape> out;
  out.reserve(shapes.size());
  for (const Shape& s : shapes) {
    const Polygon* p = s.as_polygon();
    if (p == nullptr) {
      out.push_back(s.transform(translate));
      continue;
    }
    std::vector<Vertex> placed;
    placed.reserve(p->vertices().size());
    for (const Vertex* v = p->vertices().end(); v != p->vertices().begin();) placed.push_back(translate.apply(*--v));
    out.emplace_back(Polygon::make(std::move(placed)));
  }
  return out;
}

void Cell::add_shape_unchecked(LayerId layer, Shape shape) {
  layers.edit_or_create(layer).layer.add_shape_unchecked(std::move(shape));
  ++version;
}

void Cell::add_shape_compacted(LayerId layer, Shape shape) {
  auto [target, created] = layers.edit_or_create(layer);
  const AABB box_before = target.boundary.aabb;
  target.add_shape_unchecked(std::move(shape));
  try {
    target.boundary.compact();
  } catch (...) {
    // A stopped compaction leaves the members as they were, so the new shape
    // is the last of both lists.
    target.shapes.pop_back();
    target.boundary.shapes.pop_back();
    target.boundary.aabb = box_before;
    if (created) layers.erase(layer);
    throw;
  }
  ++version;
  compact_boundaries();
}

void Cell::add_instance(Instance instance, const Library& library) {
  if (const Cell* master = library.get_cell(instance.cell_id)) {
    // The master may be this very cell: placing finishes before appending.
    std::vector<Shape> placed = placed_region_shapes(master->cell_boundary.shapes, instance.translate);
    for (Shape& s : placed) cell_boundary.push(std::move(s));
    cell_boundary.compact();
    keep_out_index.drop();
  } else {
    fmt::print(stderr, "Warning: Instance refers to unknown CellId {}\n", debug_text(instance.cell_id));
  }
  instances.push_back(std::move(instance));
  ++version;
}

void Cell::compact_boundaries() {
  cell_boundary.compact();
  // A layer shared with a copy of the cell is copied only when its outline
  // has something to unite.
  for (const auto& [id, layer] : layers) {
    if (!layer.boundary.is_compacted()) layers.edit(id)->boundary.compact();
  }
}

}  // namespace vemra
