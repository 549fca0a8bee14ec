#include "legalize/quadtree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geo/f64_polygons.hpp"
#include "legalize/tip_filter.hpp"
#include "util/numeric.hpp"

namespace vemra {
namespace {

using test::poly;

const PolygonF64 kFarRegion = poly({{1000, 1000}, {1001, 1000}, {1001, 1001}});

TEST(PickAxisAlignedPair, ties_choose_the_rising_diagonal_pair_and_only_usable_triangles_come_back) {
  const auto tri = make_leaf_triangles(0, 0, 8);
  const PolygonProbe everything(poly({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}));

  // All four usable: a tie, the pair (1, 2).
  std::vector<PolygonF64> got = pick_axis_aligned_pair(everything, kFarRegion, 0, 0, 8);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].vertices(), tri[0].vertices());
  EXPECT_EQ(got[1].vertices(), tri[1].vertices());

  // A region near the middle of the right side spoils triangles 1 and 3:
  // one usable on each side, still a tie, and only triangle 2 is returned.
  const PolygonF64 right = poly({{6.5, 3.5}, {7.5, 3.5}, {7.5, 4.5}, {6.5, 4.5}});
  got = pick_axis_aligned_pair(everything, right, 0, 0, 8);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].vertices(), tri[1].vertices());

  // Only triangle 3 inside the ideal polygon: the falling-diagonal pair wins.
  const PolygonProbe only_three(tri[2]);
  got = pick_axis_aligned_pair(only_three, kFarRegion, 0, 0, 8);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].vertices(), tri[2].vertices());

  // Nothing usable: nothing.
  const PolygonProbe elsewhere(poly({{50, 50}, {60, 50}, {60, 60}}));
  EXPECT_TRUE(pick_axis_aligned_pair(elsewhere, kFarRegion, 0, 0, 8).empty());
}

TEST(KeepOnGrid, triangles_of_both_diagonals_in_a_one_step_square_keep_only_the_first) {
  using Flags = std::array<bool, 4>;
  const struct {
    Flags keep;
    double side, grid;
    Flags want;
  } cases[] = {
      // One step: the centre is off the grid.
      {{true, false, true, false}, 5, 5, {true, false, false, false}},
      {{false, true, false, true}, 5, 5, {false, true, false, false}},
      {{false, false, true, true}, 5, 5, {false, false, true, true}},  // one diagonal: the square
      {{true, true, false, false}, 5, 5, {true, true, false, false}},
      {{false, false, false, true}, 1, 1, {false, false, false, true}},
      // Two steps and more: the centre is on the grid, so both stay.
      {{true, false, true, false}, 10, 5, {true, false, true, false}},
      {{false, true, true, true}, 32, 1, {false, true, true, true}},
  };
  for (const auto& k : cases) EXPECT_EQ(keep_on_grid(k.keep, k.side, k.grid), k.want) << k.side << " " << k.grid;
}

TEST(QuadSquare, quarters_pop_upper_right_first_and_boxes_round_outwards) {
  std::vector<QuadSquare> stack;
  push_quarters(stack, {0, 0, 16});
  ASSERT_EQ(stack.size(), 4u);
  EXPECT_EQ(stack.back().x, 8);
  EXPECT_EQ(stack.back().y, 8);
  EXPECT_EQ(stack.front().x, 0);
  EXPECT_EQ(stack.front().y, 0);
  EXPECT_EQ(stack[1].x, 8);
  EXPECT_EQ(stack[1].y, 0);
  EXPECT_EQ(square_box({0.5, -1.5, 2.25}), (AABB{{0, -2}, {3, 1}}));
  EXPECT_EQ(square_box({1e12, 0, 1}).max.x, 2147483647);
  // The box is the library's floor and ceiling, saturated, at the ends of
  // the 32-bit range, at whole numbers, just beside them and for NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values{
      0.0,          -0.0,          0.5,           -0.5,          1.0,           -1.0,  2147483646.5, 2147483647.0,
      2147483647.5, -2147483647.5, -2147483648.0, -2147483648.5, -2147483649.0, 1e300, -1e300,       nan};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> wide(-3e9, 3e9);
  for (int k = 0; k < 1000; ++k) values.push_back(wide(rng));
  for (int k = 0; k < 1000; ++k) values.push_back(std::nextafter(std::round(wide(rng) / 1e3), k % 2 ? 1e10 : -1e10));
  for (double v : values) {
    const AABB b = square_box({v, v, 0.0});
    EXPECT_EQ(b.min.x, floor_i32(v)) << v;
    EXPECT_EQ(b.max.x, ceil_i32(v)) << v;
  }
}

std::vector<PolygonF64> copy_of(const std::vector<PolygonF64>& v) {
  return v;
}

TEST(TipFilter, removes_triangles_with_two_unshared_legs_and_keeps_squares) {
  const auto t = make_leaf_triangles(0, 0, 8);
  const PolygonF64 square = poly({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  // A square to the right of the unit square (0,0,8): shares the edge x = 8.
  const PolygonF64 right = poly({{8, 0}, {16, 0}, {16, 8}, {8, 8}});
  const PolygonF64 big_right = poly({{8, -8}, {24, -8}, {24, 8}, {8, 8}});

  struct Case {
    const char* name;
    std::vector<PolygonF64> blocks;
    size_t kept;
  };
  const Case cases[] = {
      {"lone triangle", {t[0]}, 0},
      {"both halves of one square share only the diagonal", {t[0], t[1]}, 0},
      {"leg shared end for end with a square", {t[0], right}, 2},
      {"leg along a longer edge of a bigger square is not shared", {t[0], big_right}, 1},
      {"a lone square stays", {square}, 1},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PolygonF64> blocks = copy_of(c.blocks);
    filter_tip_triangles(blocks, 1);
    EXPECT_EQ(blocks.size(), c.kept);
    for (const PolygonF64& b : blocks) EXPECT_TRUE(b.vertices().size() == 4 || c.kept == 2);
  }
}

TEST(TipFilter, removal_moves_the_last_block_into_the_place_of_a_tip) {
  const auto t = make_leaf_triangles(100, 100, 8);
  const PolygonF64 a = poly({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  const PolygonF64 b = poly({{20, 0}, {28, 0}, {28, 8}, {20, 8}});
  const PolygonF64 c = poly({{40, 0}, {48, 0}, {48, 8}, {40, 8}});
  std::vector<PolygonF64> blocks{t[0], a, b, c};
  filter_tip_triangles(blocks, 1);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].vertices(), c.vertices());
  EXPECT_EQ(blocks[1].vertices(), a.vertices());
  EXPECT_EQ(blocks[2].vertices(), b.vertices());
}

TEST(TipFilter, edges_are_compared_in_grid_units) {
  // On a grid of 10 the end points 0.6 apart round to the same grid point,
  // so the triangle's legs count as shared with the neighbouring squares.
  const PolygonF64 tri = poly({{0, 0}, {10, 0}, {10, 10}});
  const PolygonF64 below = poly({{0.4, -10}, {10, -10}, {10, 0.6}, {0, 0}});
  const PolygonF64 right = poly({{10, 0}, {20, 0}, {20, 10}, {10.6, 10}});
  std::vector<PolygonF64> blocks{tri, below, right};
  filter_tip_triangles(blocks, 10);
  EXPECT_EQ(blocks.size(), 3u);
  filter_tip_triangles(blocks, 1);
  EXPECT_EQ(blocks.size(), 2u);
}

// Edges far from every triangle are not rounded: the same blocks remain, in
// the same order, as when every edge is. Triangles keep to one corner of a
// field of squares, and the lattice lines are moved by up to half a grid
// unit, so that points round either way at the edge of the triangles' reach.
TEST(TipFilter, skipping_edges_far_from_the_triangles_keeps_the_same_blocks) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  size_t removed = 0, kept_triangles = 0;
  for (int round = 0; round < 300; ++round) {
    const double g = std::array{1.0, 5.0, 10.0}[round % 3];
    const double s = g * (1 + round % 2);
    const double jitter = round % 4 == 0 ? 0.0 : 0.49 * g;
    // Each lattice line moved as a whole, so that legs stay axis-aligned.
    std::array<double, 17> line_x{}, line_y{};
    for (size_t i = 0; i < 17; ++i) {
      line_x[i] = static_cast<double>(i) * s + jitter * (2 * unit(rng) - 1);
      line_y[i] = static_cast<double>(i) * s + jitter * (2 * unit(rng) - 1);
    }
    std::vector<PolygonF64> blocks;
    const int triangles_to = 2 + static_cast<int>(unit(rng) * 6);
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        if (unit(rng) < 0.3) continue;
        const double x0 = line_x[size_t(i)], x1 = line_x[size_t(i) + 1];
        const double y0 = line_y[size_t(j)], y1 = line_y[size_t(j) + 1];
        const std::vector<Vector2> corners{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (i < triangles_to && j < triangles_to && unit(rng) < 0.6) {
          // The square's corners without one.
          const size_t left_out = static_cast<size_t>(unit(rng) * 4);
          std::vector<Vector2> v;
          for (size_t k = 0; k < 4; ++k)
            if (k != left_out) v.push_back(corners[k]);
          blocks.push_back(poly(std::move(v)));
        } else {
          blocks.push_back(poly(corners));
        }
      }
    }
    std::vector<PolygonF64> fast = blocks;
    std::vector<PolygonF64> plain = blocks;
    filter_tip_triangles(fast, static_cast<uint32_t>(g));
    filter_tip_triangles(plain, static_cast<uint32_t>(g), false);
    ASSERT_EQ(fast.size(), plain.size()) << "round " << round;
    for (size_t k = 0; k < fast.size(); ++k) ASSERT_EQ(fast[k].vertices(), plain[k].vertices()) << "round " << round;
    removed += blocks.size() - fast.size();
    for (const PolygonF64& b : fast) kept_triangles += b.vertices().size() == 3 ? 1 : 0;
  }
  EXPECT_GT(removed, 100u);
  EXPECT_GT(kept_triangles, 100u);
}

}  // namespace
}  // namespace vemra
