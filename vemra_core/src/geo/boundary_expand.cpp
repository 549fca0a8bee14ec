// Growing and shrinking boundaries, and the proximity of two boundaries.
#include <cstddef>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/offset.hpp"
#include "geo/region_pieces.hpp"
#include "geo/shape_distance.hpp"

namespace vemra {

namespace {

std::vector<Vertex> contour_of(const Shape& s) {
  if (const Rectangle* r = s.as_rectangle()) {
    const Vertex& p0 = r->lower_left;
    const Vertex& p1 = r->upper_right;
    return {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
  }
  const VertexList& v = s.polygon().vertices();
  return std::vector<Vertex>(v.begin(), v.end());
}

void push_rounded(Boundary& out, const std::vector<PolygonF64>& pieces) {
  for (const PolygonF64& p : pieces) {
    // Built in place: moving a temporary Shape here makes GCC's sanitizer
    // build warn about the Path alternative that is never used.
    const Shape& added = out.shapes.emplace_back(Polygon::make(round_from_centroid(p.vertices())));
    out.aabb = AABB::union_of(out.aabb, added.aabb());
  }
}

Boundary expanded(const Boundary& b, int32_t delta, bool round, double arc_step) {
  if (delta == 0) return b;

  // Regions with holes are offset whole, so that their holes move inwards.
  const std::vector<char> united = members_around_holes(b);

  Boundary out;
  std::vector<std::vector<Vertex>> region;
  for (size_t k = 0; k < b.shapes.size(); ++k) {
    const Shape& s = b.shapes[k];
    if (s.is_path()) {
      out.push(s);
    } else if (united[k]) {
      region.push_back(contour_of(s));
    } else if (!round) {
      for (Shape& grown : offset_shape(s, delta)) out.push(std::move(grown));
    } else if (const Rectangle* r = s.as_rectangle()) {
      push_rounded(out, offset_round_f64(PolygonF64::from_rectangle(*r), delta, arc_step));
    } else {
      push_rounded(out, offset_polygon_round(s.polygon(), delta, arc_step));
    }
  }
  if (!region.empty()) {
    push_rounded(out, round ? offset_region_round(region, delta, arc_step) : offset_region(region, delta));
  }
  out.compact();
  return out;
}

}  // namespace

Boundary Boundary::expand(int32_t delta) const {
  return expanded(*this, delta, false, 0.0);
}

Boundary Boundary::expand_round(int32_t delta, double arc_step) const {
  return expanded(*this, delta, true, arc_step);
}

Proximity Boundary::distance(const Boundary& a, const Boundary& b) {
  Proximity acc = Proximity::far_result();
  if (a.shapes.empty() || b.shapes.empty()) return acc;
  for (const Shape& sa : a.shapes) {
    for (const Shape& sb : b.shapes) {
      acc = combine(acc, shape_distance(sa, sb));
      if (acc.is_overlapping()) return acc;
    }
  }
  return acc;
}

}  // namespace vemra
