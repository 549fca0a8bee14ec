// How every rule check gathers the shapes of a layer: by layer number alone,
// so a check of layer 1/0 also sees the shapes of 1/5.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"
#include "library/cell.hpp"

namespace vemra {

// The float polygons of every shape on cell layers with this number: cell
// layers in map order (not fixed), shapes in stored order; one polygon per
// polygon or rectangle, one quadrilateral per path segment. A path with
// round ends stops. With `sources`, the stored shape of each polygon is
// appended there (pointers into the cell, valid while it is unchanged).
std::vector<PolygonF64> layer_polygon_f64s(const Cell& cell, uint16_t layer_number,
                                           std::vector<const Shape*>* sources = nullptr);

// The vertex list of one stored shape with the shape's kind: a path's centre
// line and a polygon's vertices are lent from the cell (valid while the cell
// is unchanged); a rectangle's corners are held here.
class ShapeVertices {
 public:
  static ShapeVertices lent(Shape::Kind kind, std::span<const Vertex> vertices) {
    ShapeVertices s(kind);
    s.lent_ = vertices;
    s.is_lent_ = true;
    return s;
  }
  static ShapeVertices corners(std::array<Vertex, 4> corners) {
    ShapeVertices s(Shape::Kind::Rectangle);
    s.corners_ = corners;
    return s;
  }

  Shape::Kind kind() const { return kind_; }
  // Polygons and rectangles are closed rings; a path's centre line is open.
  bool closed() const { return kind_ != Shape::Kind::Path; }
  std::span<const Vertex> vertices() const {
    if (is_lent_) return lent_;
    return {corners_.data(), corners_.size()};
  }

 private:
  explicit ShapeVertices(Shape::Kind kind) : kind_(kind) {}
  Shape::Kind kind_;
  std::span<const Vertex> lent_;
  bool is_lent_ = false;
  std::array<Vertex, 4> corners_{};
};

// Calls fn(const ShapeVertices&) with the vertex list of every shape on cell
// layers with this number, in gathering order: a path's centre line and a
// polygon's vertices as stored; a rectangle's corners (x0,y0), (x1,y0),
// (x1,y1), (x0,y1) from its lower_left and upper_right as stored. Each list
// is valid during its call only; nothing is gathered, so a walk over a big
// layer allocates nothing.
template <class Fn>
void for_each_vertex_list(const Cell& cell, uint16_t layer_number, Fn&& fn) {
  for (const auto& [id, layer] : cell.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : layer.shapes) {
      if (const Rectangle* r = s.as_rectangle()) {
        const Vertex a = r->lower_left;
        const Vertex b = r->upper_right;
        fn(ShapeVertices::corners({{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}}));
      } else if (const Path* p = s.as_path()) {
        fn(ShapeVertices::lent(Shape::Kind::Path, {p->vertices().data(), p->vertices().size()}));
      } else {
        fn(ShapeVertices::lent(Shape::Kind::Polygon, {s.polygon().vertices().data(), s.polygon().vertices().size()}));
      }
    }
  }
}

}  // namespace vemra
