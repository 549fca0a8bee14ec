// Integer polygons, classified convex or cut into convex triangles.
#pragma once

#include <variant>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"

namespace vemra {

class Polygon;

// Convexity classification shared by Polygon and PolygonF64.
struct PolygonType {
  enum class Kind : uint8_t { Convex, Concave, Unclassified };
  Kind kind = Kind::Convex;
  // For Concave: the triangles, each a Convex Polygon. Empty otherwise.
  std::vector<Polygon> pieces;

  // Defined where Polygon is complete: building the vector of pieces needs it.
  static PolygonType convex();
  static PolygonType unclassified();
  static PolygonType concave(std::vector<Polygon> pieces);

  bool is_convex() const { return kind == Kind::Convex; }
  bool is_concave() const { return kind == Kind::Concave; }
  bool is_unclassified() const { return kind == Kind::Unclassified; }

  // Same kind and equal pieces.
  friend bool operator==(const PolygonType& a, const PolygonType& b);
};

class Polygon {
 public:
  Polygon();  // empty, Convex, EMPTY box

  // Takes the vertex list over; computes the box and the classification
  // (a concave polygon is triangulated). Never fails.
  static Polygon make(std::vector<Vertex> vertices);

  const std::vector<Vertex>& vertices() const { return vertices_; }
  const PolygonType& polygon_type() const { return type_; }
  const AABB& aabb() const { return aabb_; }

  // All three fields equal.
  friend bool operator==(const Polygon& a, const Polygon& b);

 private:
  std::vector<Vertex> vertices_;
  PolygonType type_;
  AABB aabb_;
};

// Ear clipping; each result is exactly three vertices, counter-clockwise.
// Writes "triangulation failed: ..." to standard error when no ear is found
// and returns the triangles found so far.
std::vector<std::vector<Vertex>> triangulate_polygon(const std::vector<Vertex>& vertices);

// Polygon::make of each list, in order.
std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists);

// Box of a vertex list (EMPTY for an empty list).
AABB aabb_of(const std::vector<Vertex>& vertices);

}  // namespace vemra
