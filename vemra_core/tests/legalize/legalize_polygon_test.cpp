#include "legalize/legalize_polygon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "drc/grouping.hpp"
#include "geo/boolean.hpp"
#include "geo/containment.hpp"
#include "geo/f64_polygons.hpp"
#include "legalize/tip_filter.hpp"

namespace vemra {
namespace {

using test::box;
using test::poly;

LegalizeConfig config(uint32_t step, uint32_t grid, bool outward = false) {
  LegalizeConfig c = LegalizeConfig::make(step, grid).value();
  c.outward = outward;
  return c;
}

double total_signed_area(const std::vector<PolygonF64>& v) {
  double a = 0.0;
  for (const PolygonF64& p : v) a += signed_area(p.vertices());
  return a;
}

// Area of a ∩ b, each a list of contours (outer + holes).
double overlap_area(const std::vector<PolygonF64>& a, const std::vector<PolygonF64>& b) {
  return total_signed_area(intersection_f64(a, b).value());
}

std::vector<PolygonF64> blocks_of(const PolygonF64& ideal, const LegalizeConfig& c) {
  return quadtree_blocks(PolygonProbe(ideal), ideal.aabb(), c);
}

TEST(LegalizePolygon, fewer_than_three_vertices_or_a_zero_step_or_grid_is_absent) {
  EXPECT_FALSE(legalize_polygon(poly({{0, 0}, {100, 0}}), config(8, 1)).has_value());
  LegalizeConfig zero = config(8, 1);
  zero.grid_size = 0;
  EXPECT_FALSE(legalize_polygon(box(0, 0, 100, 100), zero).has_value());
  zero = config(8, 1);
  zero.step_size = 0;
  EXPECT_FALSE(legalize_polygon(box(0, 0, 100, 100), zero).has_value());
}

TEST(LegalizePolygon, square_on_the_step_is_one_block_and_comes_back_as_itself) {
  const PolygonF64 ideal = box(0, 0, 100, 100);
  // The legaliser takes the step as stored, valid for the grid or not.
  LegalizeConfig c;
  c.step_size = 100;
  c.grid_size = 1;
  std::vector<PolygonF64> blocks = blocks_of(ideal, c);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].vertices(), ideal.vertices());
  auto r = legalize_polygon(ideal, c);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(*r), 10000.0);
}

TEST(LegalizePolygon, inward_right_triangle_keeps_three_blocks_in_depth_first_order) {
  const PolygonF64 ideal = poly({{0, 0}, {16, 0}, {0, 16}});
  std::vector<PolygonF64> blocks = blocks_of(ideal, config(8, 1));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].vertices(), (std::vector<Vector2>{{0, 8}, {8, 8}, {0, 16}}));
  EXPECT_EQ(blocks[1].vertices(), (std::vector<Vector2>{{8, 0}, {16, 0}, {8, 8}}));
  EXPECT_EQ(blocks[2].vertices(), (std::vector<Vector2>{{0, 0}, {8, 0}, {8, 8}, {0, 8}}));

  auto r = legalize_polygon(ideal, config(8, 1));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(*r), 128.0);
  EXPECT_DOUBLE_EQ(overlap_area(*r, {ideal}), 128.0);
}

TEST(LegalizePolygon, small_triangle_is_absent_inward_and_itself_outward) {
  const PolygonF64 ideal = poly({{0, 0}, {8, 0}, {0, 8}});
  EXPECT_FALSE(legalize_polygon(ideal, config(8, 1)).has_value());
  auto out = legalize_polygon(ideal, config(8, 1, true));
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(*out), 32.0);
  EXPECT_DOUBLE_EQ(overlap_area(*out, {ideal}), 32.0);
}

TEST(LegalizePolygon, off_grid_square_inward_shrinks_to_the_step_and_outward_grows_with_diagonals) {
  const PolygonF64 ideal = box(3, 3, 13, 13);
  auto in = legalize_polygon(ideal, config(8, 1));
  ASSERT_TRUE(in.has_value());
  ASSERT_EQ(in->size(), 1u);
  EXPECT_EQ((*in)[0].aabb(), (AABB{{3, 3}, {11, 11}}));
  EXPECT_DOUBLE_EQ(total_signed_area(*in), 64.0);

  auto out = legalize_polygon(ideal, config(8, 1, true));
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(*out), 224.0);
  EXPECT_DOUBLE_EQ(overlap_area(*out, {ideal}), 100.0);
}

TEST(LegalizePolygon, outward_leaf_crossed_by_a_sliver_gives_one_triangle_or_its_square) {
  // A thin diagonal sliver across the leaf (0,0,8): both rising-diagonal
  // halves touch it, and so do both falling-diagonal halves, so the square.
  const PolygonF64 sliver = poly({{0.5, 0}, {8, 7.5}, {7.5, 8}, {0, 0.5}});
  std::vector<PolygonF64> blocks = blocks_of(sliver, config(8, 1, true));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].vertices().size(), 4u);
  // A sliver along the falling diagonal, inside triangle 4 only: triangle 4.
  const PolygonF64 corner = poly({{0.5, 0.5}, {6, 0.5}, {0.5, 6}});
  blocks = blocks_of(corner, config(8, 1, true));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].vertices(), (std::vector<Vector2>{{0, 0}, {8, 0}, {0, 8}}));
}

TEST(QuadRoot, corner_snaps_to_the_grid_and_the_side_reaches_the_far_sides_from_it) {
  struct Case {
    const char* name;
    AABB box;
    uint32_t step, grid;
    double x, y;
    uint32_t side;
  };
  const Case cases[] = {
      {"box 3..83, step 10, grid 5: side from the corner at 0", {{3, 3}, {83, 83}}, 10, 5, 0, 0, 160},
      {"box measured exactly", {{0, 0}, {80, 80}}, 10, 5, 0, 0, 80},
      {"negative corner rounds down", {{-7, -3}, {20, 1}}, 8, 4, -8, -4, 32},
      {"coincident vertices: one step", {{5, 5}, {5, 5}}, 8, 1, 5, 5, 8},
      {"width beyond 2^31 steps: one step", {{-2147483647 - 1, 0}, {2147483647, 0}}, 1, 1, -2147483648.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadRoot r = quad_root(c.box, c.step, c.grid);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.side, c.side);
  }
}

TEST(LegalizePolygon, outward_result_covers_the_strip_beyond_the_box_measured_side) {
  const PolygonF64 ideal = box(3, 3, 83, 83);
  auto out = legalize_polygon(ideal, config(10, 5, true));
  ASSERT_TRUE(out.has_value());
  EXPECT_DOUBLE_EQ(overlap_area(*out, {ideal}), 6400.0);
  // Inward is as before: the 8×8 steps from the corner at 0 that fit inside.
  auto in = legalize_polygon(ideal, config(10, 5));
  ASSERT_TRUE(in.has_value());
  EXPECT_DOUBLE_EQ(total_signed_area(*in), 4900.0);
}

// The quadtree with the local tests, and its walk that shares the corner
// tests of a leaf and takes squares no edge comes near without cover tests,
// against the plain walk with the whole polygon scanned and overlaid for
// every square: the same blocks in the same order, inward and outward, for
// concave, convex and self-crossing polygons of float and integer vertices
// and for bent wires with their edges off the grid; inward, the blocks
// held as pieces lose the same tips.
TEST(QuadtreeBlocks, local_tests_keep_every_block_of_the_whole_polygon_tests) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto star = [&](int n, double r_min, double r_max, bool integral) {
    std::vector<Vector2> v;
    for (int k = 0; k < n; ++k) {
      const double t = 6.283185307179586 * k / n, r = r_min + (r_max - r_min) * unit(rng);
      Vector2 p{100.3 + r * std::cos(t), 97.9 + r * std::sin(t)};
      if (integral) p = {std::round(p.x), std::round(p.y)};
      v.push_back(p);
    }
    return poly(std::move(v));
  };
  auto tangle = [&](int n) {
    std::vector<Vector2> v;
    for (int k = 0; k < n; ++k) v.push_back({std::round(200 * unit(rng)), std::round(200 * unit(rng))});
    return poly(std::move(v));
  };
  // An L of a wire w wide with arms up to 300 long, its corner off the grid
  // by up to 3 units either way.
  auto bent_wire = [&](double w) {
    const double x = std::floor(7 * unit(rng)) - 3, y = std::floor(7 * unit(rng)) - 3;
    const double a = w + std::round(250 * unit(rng)), b = w + std::round(250 * unit(rng));
    return poly({{x, y}, {x + a, y}, {x + a, y + w}, {x + w, y + w}, {x + w, y + b}, {x, y + b}});
  };
  size_t blocks_seen = 0, clear_seen = 0, tips_seen = 0;
  for (int round = 0; round < 6; ++round) {
    for (const PolygonF64& ideal : {star(120, 40, 90, false), star(30, 30, 90, true), star(48, 80, 80, false),
                                    tangle(7), bent_wire(65), bent_wire(std::round(40 + 20 * unit(rng)))}) {
      for (const auto& [step, grid] : {std::pair{8u, 1u}, std::pair{4u, 2u}, std::pair{16u, 4u}, std::pair{5u, 5u}}) {
        for (bool outward : {false, true}) {
          const LegalizeConfig c = config(step, grid, outward);
          const PolygonProbe local(ideal);
          const std::vector<PolygonF64> fast = quadtree_blocks(local, ideal.aabb(), c);
          const std::vector<PolygonF64> plain = quadtree_blocks_plain(local, ideal.aabb(), c);
          const std::vector<PolygonF64> slow = quadtree_blocks_plain(PolygonProbe(ideal, false), ideal.aabb(), c);
          ASSERT_EQ(fast.size(), slow.size()) << "step " << step << (outward ? " outward" : " inward");
          ASSERT_EQ(plain.size(), slow.size()) << "step " << step << (outward ? " outward" : " inward");
          for (size_t k = 0; k < fast.size(); ++k) {
            ASSERT_EQ(fast[k].vertices(), slow[k].vertices());
            ASSERT_EQ(plain[k].vertices(), slow[k].vertices());
            const AABB b = fast[k].aabb();
            clear_seen += local.square_clear(b.min.x, b.min.y, b.max.x - b.min.x) ? 1 : 0;
          }
          blocks_seen += fast.size();
          if (outward) continue;
          // Held as pieces, the tip filter removes the same blocks in the
          // same order.
          std::vector<QuadPiece> pieces = quadtree_pieces(local, ideal.aabb(), c);
          std::vector<PolygonF64> filtered = fast;
          filter_tip_pieces(pieces, c.grid_size);
          filter_tip_triangles(filtered, c.grid_size);
          ASSERT_EQ(pieces.size(), filtered.size());
          for (size_t k = 0; k < pieces.size(); ++k)
            ASSERT_EQ(piece_polygon(pieces[k]).vertices(), filtered[k].vertices());
          tips_seen += fast.size() - filtered.size();
        }
      }
    }
  }
  EXPECT_GT(blocks_seen, 10000u);
  // Squares taken whole without cover tests were among them, and tips.
  EXPECT_GT(clear_seen, 1000u);
  EXPECT_GT(tips_seen, 50u);
}

TEST(DropNarrowPolygons, judges_outer_contours_and_keeps_holes_with_their_outer) {
  const PolygonF64 outer = box(0, 0, 100, 100);
  const PolygonF64 small_hole = poly({{40, 40}, {40, 45}, {45, 45}, {45, 40}});  // clockwise, 5 wide
  const PolygonF64 thin_outer = box(200, 0, 210, 100);
  const PolygonF64 hole_in_thin = poly({{202, 10}, {202, 20}, {208, 20}, {208, 10}});
  std::vector<PolygonF64> kept = drop_narrow_polygons({outer, small_hole, thin_outer, hole_in_thin}, 20);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].vertices(), outer.vertices());
  EXPECT_EQ(kept[1].vertices(), small_hole.vertices());
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

TEST(LegalizePolygon, width_repair_removes_the_spike_and_keeps_the_body_inside_the_ideal_polygon) {
  LegalizeConfig c = LegalizeConfig::with_min_explode_size(config(8, 1), 8).value();
  c.min_width = 100;
  const PolygonF64 ideal =
      poly({{0, 0}, {400, 0}, {400, 180}, {1000, 180}, {1000, 220}, {400, 220}, {400, 400}, {0, 400}});
  auto r = legalize_polygon(ideal, c);
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->empty());
  const PreparedPolygon result_at_body(r->front());
  EXPECT_TRUE(result_at_body.contains(200, 200, 0.0));
  for (const PolygonF64& p : *r) {
    EXPECT_FALSE(PreparedPolygon(p).contains(700, 200, 0.0));
    EXPECT_DOUBLE_EQ(overlap_area({p}, {ideal}), signed_area(p.vertices()));
    const AABB b = p.aabb();
    EXPECT_GE(b.max.x - b.min.x, 100);
    EXPECT_GE(b.max.y - b.min.y, 100);
  }
}

TEST(LegalizePolygon, a_hole_narrower_than_the_width_stays_a_hole) {
  // A 200-square with a 10 × 10 hole, joined by a cut from the hole's corner.
  const PolygonF64 ideal = poly(
      {{0, 0}, {200, 0}, {200, 200}, {110, 110}, {110, 100}, {100, 100}, {100, 110}, {110, 110}, {200, 200}, {0, 200}});
  LegalizeConfig c = config(8, 1);
  c.min_width = 20;
  auto r = legalize_polygon(ideal, c);
  ASSERT_TRUE(r.has_value());
  EXPECT_LE(total_signed_area(*r), 200.0 * 200 - 100);
  // The hole's centre lies in one outer contour and in one hole contour kept with it.
  int outers = 0, holes = 0;
  for (const PolygonF64& p : *r) {
    if (!PreparedPolygon(p).contains(105, 105, 0.0)) continue;
    (signed_area(p.vertices()) > 0 ? outers : holes) += 1;
  }
  EXPECT_EQ(outers, 1);
  EXPECT_EQ(holes, 1);
}

}  // namespace
}  // namespace vemra
