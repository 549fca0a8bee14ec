#include "legalize/violation_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "drc/checks/width/min_width.hpp"
#include "geo/boolean.hpp"
#include "geo/f64_polygons.hpp"
#include "legalize/legalize_polygon.hpp"
#include "legalize/quadtree.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::box;
using test::poly;

double total_signed_area(const std::vector<PolygonF64>& v) {
  double a = 0.0;
  for (const PolygonF64& p : v) a += signed_area(p.vertices());
  return a;
}

LegalizeConfig config(uint32_t step, uint32_t grid, std::optional<uint32_t> explode = std::nullopt) {
  LegalizeConfig c = LegalizeConfig::make(step, grid).value();
  if (explode) c = LegalizeConfig::with_min_explode_size(c, *explode).value();
  return c;
}

TEST(MergeBlocks, unites_blocks_and_chunks_large_lists) {
  EXPECT_TRUE(merge_blocks({}).empty());
  std::vector<PolygonF64> two = merge_blocks({box(0, 0, 8, 8), box(8, 0, 16, 8)});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(two), 128.0);

  // 2001 unit squares in a row, the last one alone in its chunk: still one
  // polygon, because the partial unions are united once more.
  std::vector<PolygonF64> row;
  for (int i = 0; i <= 2000; ++i) row.push_back(box(i, 0, i + 1, 1));
  std::vector<PolygonF64> merged = merge_blocks(row);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_DOUBLE_EQ(total_signed_area(merged), 2001.0);

  // The first chunk's union has a hole that a block of the second chunk fills.
  std::vector<PolygonF64> blocks;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      if (x != 1 || y != 1) blocks.push_back(box(x, y, x + 1, y + 1));
  while (blocks.size() < 2000) blocks.push_back(box(10 + double(blocks.size()), 0, 11 + double(blocks.size()), 1));
  blocks.push_back(box(1, 1, 2, 2));
  merged = merge_blocks(blocks);
  EXPECT_DOUBLE_EQ(total_signed_area(merged), 2001.0);
  for (const PolygonF64& p : merged) EXPECT_GT(signed_area(p.vertices()), 0.0);
}

// The union in stages against one overlay run over all blocks: random
// squares and half squares on a grid, with islands, holes and blocks meeting
// only at corners, in a scattered and in a row-by-row order, some lists
// longer than a chunk.
TEST(MergeBlocks, uniting_in_stages_covers_the_region_of_one_union_of_all_blocks) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> kind(0, 9);
  size_t contours_seen = 0, holes_seen = 0;
  for (int round = 0; round < 6; ++round) {
    const int side = round < 3 ? 24 : 56;
    std::vector<PolygonF64> blocks;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        const double x = 4.0 * i, y = 4.0 * j;
        const int k = kind(rng);
        if (k < 5) {
          blocks.push_back(box(x, y, x + 4, y + 4));
        } else if (k < 9) {
          blocks.push_back(poly(make_leaf_triangles(x, y, 4)[size_t(k - 5)].vertices()));
        }
      }
    }
    if (round % 2 == 1) std::shuffle(blocks.begin(), blocks.end(), rng);
    const std::vector<PolygonF64> staged = merge_blocks(blocks);
    const std::vector<PolygonF64> whole = or_panic(union_f64(blocks));
    // The same region: nothing of either outside the other. (Where the one
    // run leaves two contours along a shared edge, the stages may join them.)
    EXPECT_TRUE(or_panic(difference_f64(staged, whole)).empty()) << "round " << round;
    EXPECT_TRUE(or_panic(difference_f64(whole, staged)).empty()) << "round " << round;
    EXPECT_DOUBLE_EQ(total_signed_area(staged), total_signed_area(whole)) << "round " << round;
    EXPECT_DOUBLE_EQ(total_signed_area(staged), total_signed_area(blocks)) << "round " << round;
    for (const PolygonF64& c : staged) holes_seen += signed_area(c.vertices()) < 0.0;
    contours_seen += staged.size();
  }
  EXPECT_GT(contours_seen, 100u);
  EXPECT_GT(holes_seen, 10u);

  // A clockwise copy of the first block, far down the list, cancels it in
  // one run; united in stages it would not.
  std::vector<PolygonF64> row;
  for (int i = 0; i < 40; ++i) row.push_back(box(8.0 * i, 0, 8.0 * i + 8, 8));
  row.push_back(poly({{0, 0}, {0, 8}, {8, 8}, {8, 0}}));
  EXPECT_DOUBLE_EQ(total_signed_area(merge_blocks(row)), 39 * 64.0);
  EXPECT_DOUBLE_EQ(total_signed_area(or_panic(union_f64(row))), 39 * 64.0);
}

// Pruning and repair with the local tests against the whole-polygon tests,
// on random concave polygons with narrow parts: the same blocks and the same
// repaired union.
TEST(RepairViolations, local_tests_repair_as_the_whole_polygon_tests_do) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> radius(20.0, 160.0);
  size_t repaired_blocks = 0;
  int repaired_rounds = 0;
  for (int round = 0; round < 6; ++round) {
    std::vector<Vector2> v;
    const int n = 70;
    for (int k = 0; k < n; ++k) {
      const double t = 6.283185307179586 * k / n, r = radius(rng);
      v.push_back({200.5 + r * std::cos(t), 199.25 + r * std::sin(t)});
    }
    const PolygonF64 ideal = poly(std::move(v));
    const LegalizeConfig c = config(8, 1, 4);
    const uint32_t w = 24;
    std::vector<std::vector<PolygonF64>> results;
    for (bool local : {true, false}) {
      const PolygonProbe probe(ideal, local);
      std::vector<PolygonF64> blocks =
          prune_blocks_for_target_violations(quadtree_blocks(probe, ideal.aabb(), c), ideal, ideal.aabb(), probe, w, c);
      const std::vector<PolygonF64> merged = merge_and_clip(blocks, ideal);
      repaired_blocks += blocks.size();
      results.push_back(blocks);
      results.push_back(repair_violations(std::move(blocks), merged, ideal, probe, w, c));
      repaired_rounds += local && total_signed_area(results.back()) != total_signed_area(merged);
    }
    for (size_t k = 0; k < 2; ++k) {
      ASSERT_EQ(results[k].size(), results[k + 2].size()) << "round " << round;
      for (size_t i = 0; i < results[k].size(); ++i) ASSERT_EQ(results[k][i].vertices(), results[k + 2][i].vertices());
    }
  }
  EXPECT_GT(repaired_blocks, 1000u);
  EXPECT_GT(repaired_rounds, 2);
}

TEST(MergeBlocks, a_degenerate_or_non_finite_block_stops_with_the_boolean_error) {
  std::string m = test::stop_message([] { merge_blocks({box(0, 0, 1, 1), poly({{0, 0}, {1, 1}})}); });
  EXPECT_NE(m.find("degenerate"), std::string::npos) << m;
  m = test::stop_message([] { merge_blocks({poly({{0, 0}, {INFINITY, 0}, {1, 1}})}); });
  EXPECT_NE(m.find("non-finite"), std::string::npos) << m;
}

TEST(MergeAndClip, clips_the_union_to_the_ideal_polygon) {
  const PolygonF64 ideal = poly({{0, 0}, {16, 0}, {0, 16}});
  std::vector<PolygonF64> clipped = merge_and_clip({box(0, 0, 16, 16)}, ideal);
  EXPECT_DOUBLE_EQ(total_signed_area(clipped), 128.0);
  EXPECT_TRUE(merge_and_clip({}, ideal).empty());
}

struct Fixture {
  PolygonF64 ideal;
  AABB box;
  PolygonProbe probe;
  explicit Fixture(PolygonF64 p) : ideal(std::move(p)), box(ideal.aabb()), probe(ideal) {}
};

TEST(ApplyFix, drops_triangles_keeps_clear_blocks_in_place_and_splits_block_size_squares) {
  Fixture f(box(0, 0, 64, 64));
  const auto tri = make_leaf_triangles(8, 0, 8);
  const PolygonF64 clear = box(40, 40, 48, 48);
  const PolygonF64 square = box(0, 0, 8, 8);
  // A region over the lower-right corner of the square and the triangle's foot.
  const PolygonF64 region = box(6, 0, 10, 2);
  FixOutcome out = apply_fix({clear, square, tri[0]}, region, f.box, f.probe, config(8, 1, 8), false);
  EXPECT_TRUE(out.changed);
  ASSERT_EQ(out.blocks.size(), 2u);
  EXPECT_EQ(out.blocks[0].vertices(), clear.vertices());
  // Of the square's four halves only triangle 2 (above the rising diagonal)
  // stays clear of the corner region.
  EXPECT_EQ(out.blocks[1].vertices(), make_leaf_triangles(0, 0, 8)[1].vertices());

  // Prune: the same square gives the chosen pair's usable triangles.
  out = apply_fix({square}, region, f.box, f.probe, config(8, 1, 8), true);
  ASSERT_EQ(out.blocks.size(), 1u);
  EXPECT_EQ(out.blocks[0].vertices(), make_leaf_triangles(0, 0, 8)[1].vertices());

  out = apply_fix({clear}, region, f.box, f.probe, config(8, 1, 8), false);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(out.blocks.size(), 1u);
  out = apply_fix({}, region, f.box, f.probe, config(8, 1, 8), false);
  EXPECT_FALSE(out.changed);
}

TEST(ApplyFix, a_large_block_explodes_into_clear_squares_and_edge_triangles) {
  Fixture f(box(0, 0, 64, 64));
  const PolygonF64 block = box(0, 0, 64, 64);
  const PolygonF64 region = box(30, 30, 34, 34);
  FixOutcome out = apply_fix({block}, region, f.box, f.probe, config(64, 1, 4), false);
  EXPECT_TRUE(out.changed);
  // Around the region's corner each 4-square keeps only the half that the
  // region touches along its diagonal; everything else is kept whole at the
  // largest size clear of the region: 12 squares of 16, 12 of 8, 12 of 4.
  EXPECT_DOUBLE_EQ(total_signed_area(out.blocks), 64.0 * 64.0 - 4 * 8.0);
  std::map<int, size_t> squares_by_side;
  size_t triangles = 0;
  for (const PolygonF64& b : out.blocks) {
    EXPECT_FALSE(polygons_overlap_f64(b, region));
    if (b.vertices().size() == 3)
      ++triangles;
    else
      ++squares_by_side[b.aabb().max.x - b.aabb().min.x];
  }
  EXPECT_EQ(triangles, 4u);
  EXPECT_EQ(squares_by_side, (std::map<int, size_t>{{4, 12}, {8, 12}, {16, 12}}));
}

TEST(ExplodeBlock, stays_inside_the_ideal_polygon_and_clear_of_the_region) {
  // A triangle ideal over a 32-square block: the pieces are squares inside
  // it and triangles along its hypotenuse, none over the region.
  Fixture f(poly({{0, 0}, {32, 0}, {0, 32}}));
  const PolygonF64 block = box(0, 0, 32, 32);
  const PolygonF64 region = box(0, 0, 3, 3);
  std::vector<PolygonF64> pieces = explode_block(block, 0, 0, 32, region, f.box, f.probe, config(32, 1, 4), false);
  ASSERT_FALSE(pieces.empty());
  for (const PolygonF64& p : pieces) {
    EXPECT_TRUE(polygon_covers_prepared_slice(f.probe.prepared(), p.vertices()));
    EXPECT_FALSE(polygons_overlap_f64(p, region));
  }
  // The whole triangle (512) but the corner 4-square, all of whose halves
  // reach into the region.
  EXPECT_DOUBLE_EQ(total_signed_area(pieces), 512.0 - 16.0);

  // A block of block size comes back as it is; a block size of 0 drops it.
  EXPECT_EQ(explode_block(block, 0, 0, 32, region, f.box, f.probe, config(32, 1, 32), false).size(), 1u);
  LegalizeConfig zero = config(32, 1);
  zero.grid_size = 0;
  EXPECT_TRUE(explode_block(block, 0, 0, 32, region, f.box, f.probe, zero, false).empty());
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// A 400-square with a 40-wide spike: the spike is narrower than 100.
PolygonF64 spiked() {
  return PolygonF64::make({{0, 0}, {400, 0}, {400, 180}, {1000, 180}, {1000, 220}, {400, 220}, {400, 400}, {0, 400}});
}

std::vector<PolygonF64> spike_blocks() {
  std::vector<PolygonF64> blocks{box(0, 0, 400, 400)};
  for (int x = 400; x < 1000; x += 8) blocks.push_back(box(x, 184, x + 8, 216));
  return blocks;
}

TEST(RepairViolations, zero_rounds_returns_the_union_unchecked_and_a_clean_union_after_one_check) {
  Fixture f(spiked());
  LegalizeConfig c = config(8, 1, 8);
  const std::vector<PolygonF64> merged = merge_and_clip(spike_blocks(), f.ideal);
  c.max_repair_iterations = 0;
  std::vector<PolygonF64> got = repair_violations(spike_blocks(), merged, f.ideal, f.probe, 100, c);
  ASSERT_EQ(got.size(), merged.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].vertices(), merged[i].vertices());

  Fixture square(box(0, 0, 400, 400));
  const std::vector<PolygonF64> clean = merge_and_clip({box(0, 0, 400, 400)}, square.ideal);
  got = repair_violations({box(0, 0, 400, 400)}, clean, square.ideal, square.probe, 100, config(8, 1, 8));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].vertices(), clean[0].vertices());
}

TEST(RepairViolations, removes_the_narrow_spike_over_several_rounds) {
  Fixture f(spiked());
  const std::vector<PolygonF64> merged = merge_and_clip(spike_blocks(), f.ideal);
  std::vector<PolygonF64> got = repair_violations(spike_blocks(), merged, f.ideal, f.probe, 100, config(8, 1, 8));
  ASSERT_FALSE(got.empty());
  EXPECT_DOUBLE_EQ(total_signed_area(got), 160000.0);
  EXPECT_TRUE(check_min_width_poly_repair_unioned(got, 100).empty());
}

TEST(RepairViolations, block_count_above_the_limit_stops_with_the_last_union_and_a_line) {
  Fixture f(spiked());
  const std::vector<PolygonF64> merged = merge_and_clip(spike_blocks(), f.ideal);
  testing::internal::CaptureStderr();
  std::vector<PolygonF64> got =
      repair_violations(spike_blocks(), merged, f.ideal, f.probe, 100, config(8, 1, 8), /*block_limit=*/0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[legalize] block count ", 0), 0u) << err;
  EXPECT_NE(err.find(" exceeds safety limit, stopping repair early\n"), std::string::npos) << err;
  ASSERT_EQ(got.size(), merged.size());
  EXPECT_DOUBLE_EQ(total_signed_area(got), total_signed_area(merged));
}

TEST(PruneBlocks, width_zero_or_a_wide_ideal_prunes_nothing_and_a_spike_loses_its_blocks) {
  Fixture f(spiked());
  std::vector<PolygonF64> pruned =
      prune_blocks_for_target_violations(spike_blocks(), f.ideal, f.box, f.probe, 0, config(8, 1, 8));
  EXPECT_EQ(pruned.size(), spike_blocks().size());
  Fixture square(box(0, 0, 400, 400));
  pruned = prune_blocks_for_target_violations({box(0, 0, 400, 400)}, square.ideal, square.box, square.probe, 100,
                                              config(8, 1, 8));
  ASSERT_EQ(pruned.size(), 1u);
  pruned = prune_blocks_for_target_violations(spike_blocks(), f.ideal, f.box, f.probe, 100, config(8, 1, 8));
  EXPECT_LT(total_signed_area(pruned), total_signed_area(spike_blocks()));
  for (const PolygonF64& b : pruned) EXPECT_TRUE(polygon_covers_prepared_slice(f.probe.prepared(), b.vertices()));
}

}  // namespace
}  // namespace vemra
