// Shape sets with their joint box; compaction unites touching members.
#pragma once

#include <utility>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/shape.hpp"

namespace vemra {

struct Boundary {
  // Owned members; paths, polygons and rectangles.
  std::vector<Shape> shapes;
  // Contains every member's box; exactly their union right after compact().
  AABB aabb = kEmptyAABB;

  // Widens the box by the shape's box and appends the shape; merges nothing.
  void push(const Shape& shape) {
    aabb = AABB::union_of(aabb, shape.aabb());
    shapes.push_back(shape);
  }
  void push(Shape&& shape) {
    aabb = AABB::union_of(aabb, shape.aabb());
    shapes.push_back(std::move(shape));
  }
  // Appends copies of other's members, then compacts.
  void merge(const Boundary& other);
  // Unites, cluster by cluster, the rectangles and polygons whose (closed)
  // boxes touch, directly or through others, into integer polygons (holes as
  // separate clockwise polygons); paths and isolated members stay as they are.
  // Member order is not kept. Stops with DegeneratePolygon when a cluster holds
  // a polygon of fewer than 3 vertices; the boundary is then left unchanged.
  // Besides the unions, about n log n in the number of members.
  void compact();
};

// The regions a layer keeps towards one neighbouring layer.
struct InteractionBoundary {
  Boundary forbidden;  // spacing halos
  Boundary required;   // enclosure regions
};

}  // namespace vemra
