// How every rule check gathers the shapes of a layer: by layer number alone,
// so a check of layer 1/0 also sees the shapes of 1/5.
#pragma once

#include <cstdint>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"
#include "library/cell.hpp"

namespace vemra {

// The float polygons of every shape on cell layers with this number: cell
// layers in map order (not fixed), shapes in stored order; one polygon per
// polygon or rectangle, one quadrilateral per path segment. A path with
// round ends stops.
std::vector<PolygonF64> layer_polygon_f64s(const Cell& cell, uint16_t layer_number);

// One vertex list per shape, same order: a path's centre line and a
// polygon's vertices as stored; a rectangle's corners (x0,y0), (x1,y0),
// (x1,y1), (x0,y1) from its lower_left and upper_right as stored.
std::vector<std::vector<Vertex>> layer_vertex_lists(const Cell& cell, uint16_t layer_number);

}  // namespace vemra
