/*
 * Rebuilds the filled members that surround holes (clockwise polygons) as pieces that have no
 * holes. members_around_holes marks the candidates: each rectangle or polygon whose box touches a
 * hole's box, or every one of them once there are more than kFewHoles holes. split_holes turns the
 * marked members into integer contours and unites them under the non-zero rule. cut_into_pieces
 * then keeps cutting the result with boxes through one hole at a time until no clockwise contour
 * is left. Unmarked members keep their order ahead of the new pieces.
 */
#include "geo/region_pieces.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/ring.hpp"

namespace vemra {

namespace {

namespace cb = clipper_bridge;

// Beyond this many clockwise members every member is taken, rather than
// searching for the ones around each.
constexpr size_t kFewHoles = 16;

ClipperLib::IntRect bounds_of(const ClipperLib::Paths& paths) {
  // Starts inverted, so empty input yields left > right. top is the least Y and bottom the
  // greatest.
  ClipperLib::IntRect r{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const ClipperLib::Path& p : paths) {
    for (const ClipperLib::IntPoint& q : p) {
      r.left = std::min(r.left, q.X), r.right = std::max(r.right, q.X);
      r.top = std::min(r.top, q.Y), r.bottom = std::max(r.bottom, q.Y);
    }
  }
  return r;
}

ClipperLib::Path box_path(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt x1, ClipperLib::cInt y1) {
  // Corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1).
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

ClipperLib::Paths intersect(const ClipperLib::Paths& region, const ClipperLib::Path& box) {
  ClipperLib::Paths out;
  cb::run(region, {box}, ClipperLib::ctIntersection, ClipperLib::pftNonZero, out);
  return out;
}

// Cuts a united region (outer contours counter-clockwise, holes clockwise)
// until no piece has a hole. Each cut runs through the interior of one hole,
// which opens it on both sides, so the number of holes per piece falls.
void cut_into_pieces(ClipperLib::Paths united, std::vector<Shape>& out) {
  // A stack of regions still to be checked for holes; each cut pushes both halves.
  std::vector<ClipperLib::Paths> todo;
  todo.push_back(std::move(united));
  while (!todo.empty()) {
    ClipperLib::Paths region = std::move(todo.back());
    todo.pop_back();
    std::vector<std::pair<ClipperLib::IntRect, size_t>> holes;
    for (size_t k = 0; k < region.size(); ++k) {
      // A negative orientation marks a hole; its bounds are kept for choosing where to cut.
      if (cb::orientation(region[k]) < 0) holes.emplace_back(bounds_of({region[k]}), k);
    }
    if (holes.empty()) {
      // No hole left: each contour becomes its own polygon member.
      for (const ClipperLib::Path& p : region) out.emplace_back(Polygon::make(cb::from_int_path(p)));
      continue;
    }
    // The hole in the middle by x, so that cuts through many holes halve them.
    auto middle = holes.begin() + static_cast<std::ptrdiff_t>(holes.size() / 2);
    // Comparing left+right orders holes by centre without dividing.
    std::nth_element(holes.begin(), middle, holes.end(), [](const auto& a, const auto& b) {
      return a.first.left + a.first.right < b.first.left + b.first.right;
    });
    const ClipperLib::IntRect h = middle->first;
    // Each half box spans the whole region across the cut, so every contour on that side lies in
    // one half.
    const ClipperLib::IntRect all = bounds_of(region);
    // A width of at least 2 puts c strictly inside the hole. For left 10 and right 12, c is 11. At
    // width 1, c would equal left and the cut would only touch the hole's side.
    if (h.right - h.left >= 2) {
      const ClipperLib::cInt c = h.left + (h.right - h.left) / 2;
      todo.push_back(intersect(region, box_path(all.left, all.top, c, all.bottom)));
      todo.push_back(intersect(region, box_path(c, all.top, all.right, all.bottom)));
    } else if (h.bottom - h.top >= 2) {
      const ClipperLib::cInt c = h.top + (h.bottom - h.top) / 2;
      todo.push_back(intersect(region, box_path(all.left, all.top, all.right, c)));
      todo.push_back(intersect(region, box_path(all.left, c, all.right, all.bottom)));
    } else {
      // Too small to cut through on the grid: filled.
      region.erase(region.begin() + static_cast<std::ptrdiff_t>(middle->second));
      // With the hole contour gone, uniting again fills that spot. The result goes back on the
      // stack, since other holes may remain.
      ClipperLib::Paths again;
      cb::unite(region, again);
      todo.push_back(std::move(again));
    }
  }
}

}  // namespace

bool is_clockwise(const Polygon& polygon) {
  return ring_orientation(polygon.vertices()) < 0;
}

std::vector<char> members_around_holes(const Boundary& boundary) {
  const std::vector<Shape>& shapes = boundary.shapes;
  std::vector<AABB> holes;
  for (const Shape& s : shapes) {
    if (const Polygon* p = s.as_polygon(); p && is_clockwise(*p)) holes.push_back(p->aabb());
  }
  std::vector<char> around(shapes.size(), 0);
  if (holes.empty()) return around;
  for (size_t k = 0; k < shapes.size(); ++k) {
    if (shapes[k].is_path()) continue;
    // More than kFewHoles holes: every filled member is marked, so the box test never costs more
    // than kFewHoles checks per member.
    around[k] = holes.size() > kFewHoles || std::any_of(holes.begin(), holes.end(), [&](const AABB& h) {
                  return boxes_touch(shapes[k].aabb(), h);
                });
  }
  return around;
}

void split_holes(Boundary& boundary) {
  std::vector<char> around = members_around_holes(boundary);
  // With nothing marked, the boundary is left as it is, box included.
  if (std::none_of(around.begin(), around.end(), [](char c) { return c != 0; })) return;
  ClipperLib::Paths contours;
  std::vector<Shape> kept;
  for (size_t k = 0; k < boundary.shapes.size(); ++k) {
    Shape& s = boundary.shapes[k];
    if (!around[k]) {
      kept.push_back(std::move(s));
    } else if (const Rectangle* r = s.as_rectangle()) {
      contours.push_back(box_path(r->lower_left.x, r->lower_left.y, r->upper_right.x, r->upper_right.y));
    } else {
      const VertexList& v = s.polygon().vertices();
      contours.push_back(cb::to_int_path(std::vector<Vertex>(v.begin(), v.end())));
    }
  }
  ClipperLib::Paths united;
  cb::unite(contours, united);
  cut_into_pieces(std::move(united), kept);
  boundary.shapes = std::move(kept);
  // Recomputed rather than kept, because the pieces replace members whose boxes may have been
  // wider.
  AABB box = kEmptyAABB;
  for (const Shape& s : boundary.shapes) box = AABB::union_of(box, s.aabb());
  boundary.aabb = box;
}

void merge_as_pieces(Boundary& region, const Boundary& add) {
  // Every member of the merged region is a candidate here, not only those near `add`.
  region.merge(add);
  split_holes(region);
}

}  // namespace vemra
