// A cell of the layout hierarchy: shapes on layers, placed instances of other
// cells, and the keep-out boundary that stands for the cell when placed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "library/layer.hpp"
#include "library/layer_map.hpp"
#include "rules/layer_id.hpp"

namespace vemra {

class Library;

// Owns all its members. A copy is a value of its own (regions and stamps
// included): its layers share storage with the original until either side
// changes one, which then gets a copy of that layer alone. Reads that fill
// the region indexes (the placement tests) or make a layer boundary may
// write to a shared layer, so two copies are read on one thread at a time,
// like one cell.
struct Cell {
  std::string name;
  CellId id;  // Detached until a library assigns a handle
  LayerMap layers;
  std::vector<Instance> instances;  // insertion order
  // The region the cell occupies when placed in another cell. Never derived
  // from the layers automatically: only instance placement and the library's
  // insertions change it.
  Boundary cell_boundary;
  // An index over the cell boundary's members, kept by the library's
  // insertions so that each adds to the boundary without revisiting all of it.
  RegionIndex keep_out_index;
  // Cells into which the library instantiated this one.
  std::unordered_set<CellId> parents;
  // Raised by 1 for every shape and every instance added; never lowered.
  uint64_t version = 0;

  explicit Cell(std::string cell_name) : name(std::move(cell_name)) {}

  // Adds the shape to the layer (created when missing) without any check and
  // raises `version`; the cell boundary is not touched.
  void add_shape_unchecked(LayerId layer, Shape shape);
  // Appends the instance and raises `version`. A master found in `library`
  // contributes its cell boundary, placed, to this cell's boundary, which is
  // then compacted; an unknown master prints a warning to standard error and
  // contributes nothing. The library is only read.
  void add_instance(Instance instance, const Library& library);
  // Compacts the cell boundary and every layer boundary.
  void compact_boundaries();
  // compact_boundaries with two layer boundaries compacted at a time, those
  // of most members first, when the layers besides the largest hold enough
  // members to pay for a thread: the same boundaries, sooner. A stop goes on
  // to the caller as compact_boundaries would meet it (the first in layer
  // order); layers after that one may be compacted by then.
  void compact_boundaries_alongside();
  // add_shape_unchecked, then compact_boundaries. When compacting the shape's
  // layer stops (a polygon of fewer than 3 vertices), the cell is left as it
  // was before the call and the stop goes on to the caller.
  void add_shape_compacted(LayerId layer, Shape shape);
  // Nothing for a layer that was never created.
  const Layer* get_layer(const LayerId& layer) const { return layers.get(layer); }
  // The same, made this cell's own to change (copied first when a copy of
  // the cell still shares it).
  Layer* edit_layer(const LayerId& layer) { return layers.edit(layer); }
};

// Each shape placed by `translate`, in order. The result is complete before
// the caller appends it anywhere, so a boundary may place its own shapes.
std::vector<Shape> transformed_shapes(const std::vector<Shape>& shapes, const Translate& translate);
// The same for the members of a region that compaction unites by their own
// turn (a keep-out): a polygon placed by a mirrored orientation gets its
// vertex list reversed, so that it turns as its master's member did.
// Otherwise a mirrored placement would take area out of the members it
// overlaps instead of adding to them.
std::vector<Shape> placed_region_shapes(const std::vector<Shape>& shapes, const Translate& translate);

}  // namespace vemra
