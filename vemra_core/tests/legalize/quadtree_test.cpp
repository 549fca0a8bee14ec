#include "legalize/quadtree.hpp"

#include <gtest/gtest.h>

#include "geo/f64_polygons.hpp"
#include "legalize/tip_filter.hpp"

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

}  // namespace
}  // namespace vemra
