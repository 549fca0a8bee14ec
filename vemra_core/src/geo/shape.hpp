// Stored geometry: rectangles, paths and polygons, and the Shape variant.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"

namespace vemra {

struct Translate;

struct Rectangle {
  AABB aabb;
  Vertex lower_left;
  Vertex upper_right;

  // Box and corners from the two corners as given (not sorted).
  static Rectangle make(Vertex lower_left, Vertex upper_right) {
    return Rectangle{AABB{lower_left, upper_right}, lower_left, upper_right};
  }

  // Polygon::make of (x0,y0),(x1,y0),(x1,y1),(x0,y1); the box field is not consulted.
  Polygon to_polygon() const;
};

// Path end style; the values are those of the GDSII path type.
enum class EndStyle : uint8_t { Butt = 0, Round = 1, Square = 2 };

class Path {
 public:
  Path() : aabb_(AABB::EMPTY) {}
  // Box: the vertices' box grown by ceil(width/2) (times sqrt 2 for Square),
  // saturated; EMPTY without vertices. The width is not validated.
  static Path make(std::vector<Vertex> vertices, int32_t width, EndStyle end_style);

  const std::vector<Vertex>& vertices() const { return vertices_; }
  int32_t width() const { return width_; }
  EndStyle end_style() const { return end_style_; }
  const AABB& aabb() const { return aabb_; }

  // Quadrilateral covering segment a-b at the path's width; stops for a Round
  // segment of non-zero length.
  PolygonF64 create_segment_polygon(Vertex a, Vertex b) const;

 private:
  std::vector<Vertex> vertices_;
  int32_t width_ = 0;
  EndStyle end_style_ = EndStyle::Butt;
  AABB aabb_;
};

// One quadrilateral per consecutive vertex pair, in order.
std::vector<PolygonF64> segment_polygons(const Path& path);

class Shape {
 public:
  enum class Kind : uint8_t { Path, Polygon, Rectangle };

  Shape(Path p) : v_(std::move(p)) {}
  Shape(Polygon p) : v_(std::move(p)) {}
  Shape(Rectangle r) : v_(std::move(r)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_path() const { return kind() == Kind::Path; }
  bool is_polygon() const { return kind() == Kind::Polygon; }
  bool is_rectangle() const { return kind() == Kind::Rectangle; }
  const Path& path() const { return std::get<Path>(v_); }
  const Polygon& polygon() const { return std::get<Polygon>(v_); }
  const Rectangle& rectangle() const { return std::get<Rectangle>(v_); }
  const Path* as_path() const { return std::get_if<Path>(&v_); }
  const Polygon* as_polygon() const { return std::get_if<Polygon>(&v_); }
  const Rectangle* as_rectangle() const { return std::get_if<Rectangle>(&v_); }

  // Inline: compaction and the indexes read it for every member.
  const AABB& aabb() const {
    if (const Polygon* p = std::get_if<Polygon>(&v_)) return p->aabb();
    if (const Rectangle* r = std::get_if<Rectangle>(&v_)) return r->aabb;
    return std::get_if<Path>(&v_)->aabb();
  }
  // Polygon copy, or the rectangle's polygon; stops for a path.
  Polygon to_polygon() const;
  // Path: its segment quadrilaterals; Polygon: one float copy (Concave loses
  // its pieces); Rectangle: one Convex quadrilateral.
  std::vector<PolygonF64> to_polygon_f64s() const;
  // The shape placed by an instance placement.
  Shape transform(const Translate& t) const;

 private:
  std::variant<Path, Polygon, Rectangle> v_;
};

}  // namespace vemra
