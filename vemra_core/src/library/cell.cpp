#include "library/cell.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numeric>

#include "library/library.hpp"
#include "util/parallel.hpp"

namespace vemra {

namespace {

// Members of the layers besides the largest from which a second lane pays.
constexpr size_t kAlongsideMembers = size_t{1} << 12;

}  // namespace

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
  const Layer::Mark before = target.mark();
  const bool short_polygon = is_short_polygon(shape);
  target.add_shape_unchecked(std::move(shape));
  try {
    target.compact_boundary();
    if (short_polygon) leave_out_short_polygons(target.edit_boundary());
  } catch (...) {
    // A stopped compaction leaves the members as they were, so the new shape
    // is the last of both lists.
    target.take_back_last_shape(before);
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
    if (!layer.boundary_compacted()) layers.edit(id)->compact_boundary();
  }
}

void Cell::compact_boundaries_alongside() {
  cell_boundary.compact();
  std::vector<Layer*> todo;
  for (const auto& [id, layer] : layers) {
    if (layer.boundary_compacted()) continue;
    Layer* edited = layers.edit(id);
    // Outlines that wait for their first read cost nothing now (a search
    // for touching shapes at most).
    if (edited->compacts_on_read()) {
      edited->compact_boundary();
    } else {
      todo.push_back(edited);
    }
  }
  // The largest compaction takes longest and unites on threads of its own;
  // the others go alongside on a second lane. A thread costs about as much
  // as compacting a few thousand members that touch nothing, so small cells
  // (most of a hierarchy) stay on this one.
  std::vector<uint32_t> order(todo.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return todo[a]->shapes.size() > todo[b]->shapes.size(); });
  size_t besides_largest = 0;
  for (size_t k = 1; k < order.size(); ++k) besides_largest += todo[order[k]]->shapes.size();
  if (besides_largest < kAlongsideMembers) {
    for (Layer* layer : todo) layer->compact_boundary();
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<size_t> first_failed{SIZE_MAX};
  std::vector<std::exception_ptr> failed(todo.size());
  run_in_parallel(2, [&](size_t) {
    for (size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1)) {
      const uint32_t at = order[k];
      // Compacting in order would have stopped before this layer.
      if (at > first_failed.load()) continue;
      try {
        todo[at]->compact_boundary();
      } catch (...) {
        failed[at] = std::current_exception();
        size_t seen = first_failed.load();
        while (at < seen && !first_failed.compare_exchange_weak(seen, at)) {
        }
      }
    }
  });
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace vemra
