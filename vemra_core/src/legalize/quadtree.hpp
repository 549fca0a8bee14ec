// The quadtree vocabulary the legaliser shares: squares and their split
// order, square polygons, integer boxes of squares, the four half-square
// triangles of a square, and the triangle-pair choice of prune repairs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/containment.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_probe.hpp"

namespace vemra {

// Lower-left corner and side, DBU.
struct QuadSquare {
  double x = 0.0;
  double y = 0.0;
  double s = 0.0;
};

// A block the quadtree keeps, held as its square: `triangle` 0 for the
// square itself, else which of its half-square triangles (1 to 4, below).
struct QuadPiece {
  double x = 0.0;
  double y = 0.0;
  double s = 0.0;
  uint8_t triangle = 0;
};

// A side within this of a size (DBU) counts as that size, so that rounding
// in the square arithmetic cannot make a leaf look larger or smaller.
inline constexpr double kLeafTolerance = 1e-9;

// Pushes the four quarters in the order (x,y), (x+h,y), (x,y+h), (x+h,y+h):
// popped from the back, the upper-right quarter comes first (depth first).
void push_quarters(std::vector<QuadSquare>& stack, const QuadSquare& square);

// Replaces `out` with (x,y), (x+s,y), (x+s,y+s), (x,y+s): counter-clockwise.
// The caller's buffer lets a walk over many squares reuse one allocation.
void square_corners(const QuadSquare& square, std::vector<Vector2>& out);
// The corners as an Unclassified polygon, box not yet computed.
PolygonF64 square_polygon(const QuadSquare& square);
// floor(x)..ceil(x+s) by floor(y)..ceil(y+s), saturated to 32 bits (NaN 0).
AABB square_box(const QuadSquare& square);

// Walks the squares from `root` depth first, in the order push_quarters
// gives, passing over those whose box (square_box) does not touch `bounds`.
// visit(square, corners) gets each square with its corners (square_corners)
// in a buffer it may move from, and returns whether to walk its quarters.
template <class Visit>
void walk_squares(const QuadSquare& root, const AABB& bounds, Visit&& visit) {
  std::vector<QuadSquare> stack{root};
  std::vector<Vector2> corners;
  while (!stack.empty()) {
    const QuadSquare q = stack.back();
    stack.pop_back();
    if (!boxes_touch(square_box(q), bounds)) continue;
    square_corners(q, corners);
    if (visit(q, corners)) push_quarters(stack, q);
  }
}

// The half-square triangles, in this order:
//   1: (x,y), (x+s,y), (x+s,y+s)   below the rising diagonal
//   2: (x+s,y+s), (x,y+s), (x,y)   above the rising diagonal
//   3: (x+s,y), (x+s,y+s), (x,y+s) above the falling diagonal
//   4: (x,y), (x+s,y), (x,y+s)     below the falling diagonal
// Unclassified, boxes not yet computed.
std::array<PolygonF64, 4> make_leaf_triangles(double x, double y, double s);
// Their corners, in the same order, into the caller's buffers (reused
// across many squares).
using LeafCorners = std::array<std::vector<Vector2>, 4>;
void leaf_triangle_corners(double x, double y, double s, LeafCorners& out);

// Replaces `out` with the piece's corners: square_corners for the square,
// else the triangle's as leaf_triangle_corners gives them.
void piece_corners(const QuadPiece& piece, std::vector<Vector2>& out);
// The piece as a block (an Unclassified polygon of those corners).
PolygonF64 piece_polygon(const QuadPiece& piece);

// Which of a square's leaf triangles (flags in triangle order) to keep so
// that their union has every corner on the grid: triangles of both
// diagonals meet at the square's centre, which lies half a grid step off
// the grid when the side is one grid step (DBU); then only the first
// flagged triangle is kept. Flags of one diagonal pair are kept as given.
std::array<bool, 4> keep_on_grid(std::array<bool, 4> keep, double side, double grid);

// The triangles of the square that `ideal` covers and that stay clear of
// `region` (usable), from the pair (3, 4) when it has more usable triangles
// than (1, 2), else from (1, 2); in triangle order. Empty, one triangle, or
// the whole square cut along a diagonal.
std::vector<PolygonF64> pick_axis_aligned_pair(const PolygonProbe& ideal, const PolygonF64& region, double x, double y,
                                               double s);
// The same with the region prepared for many such choices.
std::vector<PolygonF64> pick_axis_aligned_pair(const PolygonProbe& ideal, const PolygonProbe& region, double x,
                                               double y, double s);

}  // namespace vemra
