// Integer polygons, classified convex or cut into convex triangles.
#pragma once

#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"
#include "geo/vertex_list.hpp"

namespace vemra {

class Polygon;

// The triangles of a concave polygon, behind one pointer: most polygons are
// convex and carry none. Copies are deep.
class PolygonPieces {
 public:
  using value_type = Polygon;
  using iterator = const Polygon*;
  using const_iterator = const Polygon*;

  PolygonPieces() = default;
  PolygonPieces(std::vector<Polygon> pieces);  // NOLINT(google-explicit-constructor)
  PolygonPieces(const PolygonPieces& other);
  PolygonPieces(PolygonPieces&&) noexcept = default;
  PolygonPieces& operator=(const PolygonPieces& other);
  PolygonPieces& operator=(PolygonPieces&&) noexcept = default;
  ~PolygonPieces();  // inline below, where Polygon is complete

  size_t size() const;
  bool empty() const { return size() == 0; }
  const Polygon* begin() const;
  const Polygon* end() const;
  const Polygon& operator[](size_t i) const;

  friend bool operator==(const PolygonPieces& a, const PolygonPieces& b);

 private:
  std::unique_ptr<std::vector<Polygon>> list_;  // null when empty
};

// Convexity classification shared by Polygon and PolygonF64.
struct PolygonType {
  enum class Kind : uint8_t { Convex, Concave, Unclassified };
  Kind kind = Kind::Convex;
  // For Concave: the triangles, each a Convex Polygon. Empty otherwise.
  PolygonPieces pieces;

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
  // The same from a copy of `vertices`.
  static Polygon make_from(std::span<const Vertex> vertices);

  const VertexList& vertices() const { return vertices_; }
  const PolygonType& polygon_type() const { return type_; }
  const AABB& aabb() const { return aabb_; }

  // All three fields equal.
  friend bool operator==(const Polygon& a, const Polygon& b);

 private:
  static Polygon classified(VertexList vertices);

  VertexList vertices_;
  PolygonType type_;
  AABB aabb_;
};

inline const Polygon* PolygonPieces::begin() const { return list_ ? list_->data() : nullptr; }
inline const Polygon* PolygonPieces::end() const { return list_ ? list_->data() + list_->size() : nullptr; }
// Copying and destroying run for every polygon copied or dropped, nearly
// always without pieces: kept inline so that the empty case costs a test.
inline PolygonPieces::~PolygonPieces() = default;
inline PolygonPieces::PolygonPieces(const PolygonPieces& other)
    : list_(other.list_ ? std::make_unique<std::vector<Polygon>>(*other.list_) : nullptr) {}

inline size_t PolygonPieces::size() const { return list_ ? list_->size() : 0; }
inline const Polygon& PolygonPieces::operator[](size_t i) const { return (*list_)[i]; }

// Ear clipping; each result is exactly three vertices, counter-clockwise.
// Writes "triangulation failed: ..." to standard error when no ear is found
// and returns the triangles found so far.
std::vector<std::vector<Vertex>> triangulate_polygon(std::span<const Vertex> vertices);

// Polygon::make of each list, in order.
std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists);


}  // namespace vemra
