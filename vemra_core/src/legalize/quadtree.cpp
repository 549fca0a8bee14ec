/*
 * Builds the quadtree's geometry: squares split into quarters, their corners, integer boxes, their
 * four half-square triangles, and the choice of which triangles a square keeps. Corner functions
 * fill a caller's buffer so that walks over many squares reuse one allocation; the
 * polygon-returning forms wrap those corners. keep_on_grid and pick_axis_aligned_pair both choose
 * among a square's four triangles, the first by the grid, the second by the ideal polygon's cover
 * and a region.
 */
#include "legalize/quadtree.hpp"

#include <cmath>

#include "geo/boolean.hpp"
#include "util/numeric.hpp"

namespace vemra {

void push_quarters(std::vector<QuadSquare>& stack, const QuadSquare& square) {
  const double h = square.s * 0.5;
  stack.push_back({square.x, square.y, h});
  stack.push_back({square.x + h, square.y, h});
  stack.push_back({square.x, square.y + h, h});
  stack.push_back({square.x + h, square.y + h, h});
}

void square_corners(const QuadSquare& q, std::vector<Vector2>& out) {
  const double x1 = q.x + q.s, y1 = q.y + q.s;
  out.assign({{q.x, q.y}, {x1, q.y}, {x1, y1}, {q.x, y1}});
}

PolygonF64 square_polygon(const QuadSquare& square) {
  std::vector<Vector2> corners;
  square_corners(square, corners);
  return PolygonF64::make(std::move(corners));
}

namespace {

// floor_i32 and ceil_i32, by truncation inside the 32-bit range: every
// square of a walk asks for its box, and the library's rounding costs more.
int32_t floor_in_range(double v) {
  // Outside the open int32 range, or for NaN, the library rounding answers; inside, the cast
  // truncates toward zero, so a negative fraction lands one above its floor: -2.5 casts to -2,
  // above -2.5, giving -3.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return floor_i32(v);
  const auto t = static_cast<int32_t>(v);
  return t - (static_cast<double>(t) > v ? 1 : 0);
}
int32_t ceil_in_range(double v) {
  // Mirror of the floor case: 2.5 casts to 2, below 2.5, giving 3; whole values pass unchanged.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return ceil_i32(v);
  const auto t = static_cast<int32_t>(v);
  return t + (static_cast<double>(t) < v ? 1 : 0);
}

}  // namespace

AABB square_box(const QuadSquare& q) {
  return AABB{{floor_in_range(q.x), floor_in_range(q.y)}, {ceil_in_range(q.x + q.s), ceil_in_range(q.y + q.s)}};
}

void leaf_triangle_corners(double x, double y, double s, LeafCorners& out) {
  const double x1 = x + s, y1 = y + s;
  out[0].assign({{x, y}, {x1, y}, {x1, y1}});
  out[1].assign({{x1, y1}, {x, y1}, {x, y}});
  out[2].assign({{x1, y}, {x1, y1}, {x, y1}});
  out[3].assign({{x, y}, {x1, y}, {x, y1}});
}

std::array<PolygonF64, 4> make_leaf_triangles(double x, double y, double s) {
  LeafCorners c;
  leaf_triangle_corners(x, y, s, c);
  return {PolygonF64::make(std::move(c[0])), PolygonF64::make(std::move(c[1])), PolygonF64::make(std::move(c[2])),
          PolygonF64::make(std::move(c[3]))};
}

void piece_corners(const QuadPiece& p, std::vector<Vector2>& out) {
  const double x1 = p.x + p.s, y1 = p.y + p.s;
  switch (p.triangle) {
    case 1:
      out.assign({{p.x, p.y}, {x1, p.y}, {x1, y1}});
      return;
    case 2:
      out.assign({{x1, y1}, {p.x, y1}, {p.x, p.y}});
      return;
    case 3:
      out.assign({{x1, p.y}, {x1, y1}, {p.x, y1}});
      return;
    case 4:
      out.assign({{p.x, p.y}, {x1, p.y}, {p.x, y1}});
      return;
    default:
      // Any triangle value outside 1 to 4, not only 0, gives the whole square.
      square_corners({p.x, p.y, p.s}, out);
  }
}

PolygonF64 piece_polygon(const QuadPiece& piece) {
  std::vector<Vector2> corners;
  piece_corners(piece, corners);
  return PolygonF64::make(std::move(corners));
}

std::array<bool, 4> keep_on_grid(std::array<bool, 4> keep, double side, double grid) {
  // True when a triangle of the rising pair (flags 0, 1) and one of the falling pair (flags 2, 3)
  // are both kept.
  const bool both_diagonals = (keep[0] || keep[1]) && (keep[2] || keep[3]);
  // The centre is on the grid when half the side is a whole number of steps.
  if (!both_diagonals || std::fabs(std::remainder(side * 0.5, grid)) < 1e-9) return keep;
  // Example: side 1, grid 1: remainder(0.5, 1) is 0.5, so of flags {false, true, true, false} only
  // flag 1 survives.
  std::array<bool, 4> first{};
  for (size_t k = 0; k < 4; ++k) {
    if (keep[k]) {
      first[k] = true;
      break;
    }
  }
  return first;
}

std::vector<PolygonF64> pick_axis_aligned_pair(const PolygonProbe& ideal, const PolygonF64& region, double x, double y,
                                               double s) {
  // The region is prepared for this one choice, with the ideal probe's local setting.
  return pick_axis_aligned_pair(ideal, PolygonProbe(region, ideal.local()), x, y, s);
}

std::vector<PolygonF64> pick_axis_aligned_pair(const PolygonProbe& ideal, const PolygonProbe& region, double x,
                                               double y, double s) {
  // Asked for every square along a target: the corners in a reused buffer,
  // polygons made only of the triangles kept.
  thread_local LeafCorners tri;
  leaf_triangle_corners(x, y, s, tri);
  std::array<bool, 4> usable{};
  for (size_t k = 0; k < 4; ++k) {
    usable[k] = ideal.covers(tri[k]) && !region.overlaps(tri[k]);
  }
  // a counts usable triangles of pair (1, 2), b of pair (3, 4); a tie keeps (1, 2). Example:
  // usable {true, false, true, true} gives a 1, b 2, so triangles 3 and 4.
  const int a = int{usable[0]} + int{usable[1]};
  const int b = int{usable[2]} + int{usable[3]};
  const size_t first = a < b ? 2 : 0;
  std::vector<PolygonF64> out;
  for (size_t k = first; k < first + 2; ++k)
    if (usable[k]) out.push_back(PolygonF64::make(tri[k]));
  return out;
}

}  // namespace vemra
