#include "geo/box_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geo/printers.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

// Boxes of every kind the touch test has to agree on: ordinary ones, ones
// given with swapped corners (inverted on an axis), the empty box, and a few
// spanning the whole range.
std::vector<AABB> random_boxes(size_t n, uint64_t seed) {
  test::Lcg rng(seed);
  auto below = [&](uint64_t bound) { return static_cast<int32_t>(rng.below(bound)); };
  std::vector<AABB> out;
  for (size_t k = 0; k < n; ++k) {
    int32_t x = below(20000), y = below(20000), w = below(300), h = below(300);
    switch (below(50)) {
      case 0:
        out.push_back(AABB{{x + w, y}, {x, y + h}});
        break;
      case 1:
        out.push_back(AABB::EMPTY);
        break;
      case 2:
        out.push_back(AABB{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}});
        break;
      default:
        out.push_back(AABB{{x, y}, {x + w, y + h}});
    }
  }
  return out;
}

// What a query reports, the same in either order of the walk.
std::vector<uint32_t> touching(BoxTree& tree, const AABB& query) {
  std::vector<uint32_t> found, reversed;
  tree.for_each_touching(query, [&](uint32_t m) { found.push_back(m); });
  tree.for_each_touching_reversed(query, [&](uint32_t m) { reversed.push_back(m); });
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(found, reversed);
  std::sort(found.begin(), found.end());
  return found;
}

TEST(BoxTree, queries_touch_flags_and_touching_pairs_agree_with_comparing_every_pair) {
  // Enough boxes for several levels; every fifth index is left out. Built
  // sorted, and packed as listed from a list in no order of place: any order
  // must answer the same.
  const std::vector<AABB> boxes = random_boxes(3000, 7);
  std::vector<uint32_t> members;
  for (uint32_t m = 0; m < boxes.size(); ++m)
    if (m % 5 != 0) members.push_back(m);
  for (bool as_listed : {false, true}) {
    SCOPED_TRACE(as_listed ? "packed as listed" : "sorted");
    BoxTree tree = as_listed ? BoxTree::packed_as_listed(boxes, members) : BoxTree(boxes, members);
    std::vector<uint8_t> held(boxes.size(), 0);
    for (uint32_t m : members) held[m] = 1;
    auto check = [&] {
      for (uint32_t q = 0; q < boxes.size(); q += 7) {
        std::vector<uint32_t> expected;
        for (uint32_t m = 0; m < boxes.size(); ++m)
          if (held[m] != 0 && boxes_touch(boxes[m], boxes[q])) expected.push_back(m);
        ASSERT_EQ(touching(tree, boxes[q]), expected) << "query " << q;
      }
      std::vector<uint8_t> flags = tree.touching_others();
      for (uint32_t m = 0; m < boxes.size(); ++m) {
        bool expected = false;
        for (uint32_t o = 0; o < boxes.size() && held[m] != 0 && !expected; ++o)
          expected = o != m && held[o] != 0 && boxes_touch(boxes[m], boxes[o]);
        ASSERT_EQ(flags[m] != 0, expected) << "member " << m;
      }
      // Every touching pair once: a pair reported twice or either way round
      // twice shows up as a duplicate here.
      std::vector<std::pair<uint32_t, uint32_t>> pairs, expected_pairs;
      tree.for_each_touching_pair([&](uint32_t a, uint32_t b) { pairs.emplace_back(std::min(a, b), std::max(a, b)); });
      std::sort(pairs.begin(), pairs.end());
      for (uint32_t m = 0; m < boxes.size(); ++m)
        for (uint32_t o = m + 1; o < boxes.size(); ++o)
          if (held[m] != 0 && held[o] != 0 && boxes_touch(boxes[m], boxes[o])) expected_pairs.emplace_back(m, o);
      ASSERT_EQ(pairs, expected_pairs);
    };
    check();
    // Removing members, a held one twice and one never held, keeps both in step.
    for (uint32_t m = 1; m < boxes.size(); m += 3) {
      tree.remove(m);
      tree.remove(m);
      held[m] = 0;
    }
    EXPECT_FALSE(tree.contains(1));
    EXPECT_FALSE(tree.contains(0));
    EXPECT_TRUE(tree.contains(2));
    check();
  }
}

TEST(BoxTree, a_visitor_may_widen_the_query_and_remove_what_it_is_given) {
  // A staircase of boxes each touching the next: a query that grows by every
  // box it is given and removes it reaches, over repeated calls, all of them.
  std::vector<AABB> boxes;
  for (int32_t k = 0; k < 500; ++k) boxes.push_back(AABB{{10 * k, 10 * k}, {10 * k + 10, 10 * k + 10}});
  boxes.push_back(AABB{{6000, 0}, {6010, 10}});  // apart from the staircase
  std::vector<uint32_t> members(boxes.size());
  for (uint32_t m = 0; m < members.size(); ++m) members[m] = m;

  // Walking one way only, each walk takes one more step against its order;
  // alternating the ways takes each side of the staircase in one walk.
  for (bool alternate : {false, true}) {
    SCOPED_TRACE(alternate ? "alternating" : "one way");
    BoxTree tree(boxes, members);
    AABB query = boxes[250];
    size_t reached = 0, walks = 0;
    auto take = [&](uint32_t m) {
      tree.remove(m);
      query = AABB::union_of(query, boxes[m]);
      ++reached;
    };
    for (size_t before = SIZE_MAX; before != reached; ++walks) {
      before = reached;
      if (alternate && walks % 2 == 1) {
        tree.for_each_touching_reversed(query, take);
      } else {
        tree.for_each_touching(query, take);
      }
    }
    EXPECT_EQ(reached, 500u);
    EXPECT_EQ(query, (AABB{{0, 0}, {5000, 5000}}));
    EXPECT_TRUE(tree.contains(500));
    if (alternate) {
      EXPECT_EQ(walks, 3u);
    } else {
      EXPECT_GT(walks, 200u);
    }
  }
}

TEST(BoxTree, tells_whether_any_two_held_members_touch) {
  // A grid of boxes one apart, where nothing touches until a bridge is held,
  // and again once either end of the bridge is removed.
  std::vector<AABB> boxes;
  for (int32_t k = 0; k < 4000; ++k)
    boxes.push_back(AABB{{(k % 60) * 12, (k / 60) * 12}, {(k % 60) * 12 + 10, (k / 60) * 12 + 10}});
  std::vector<uint32_t> grid(boxes.size());
  for (uint32_t m = 0; m < grid.size(); ++m) grid[m] = m;
  EXPECT_FALSE(BoxTree(boxes, grid).has_touching_pair());

  boxes.push_back(AABB{{10, 0}, {12, 5}});  // between the first two boxes of the bottom row, touching both
  std::vector<uint32_t> bridged = grid;
  bridged.push_back(static_cast<uint32_t>(boxes.size() - 1));
  BoxTree tree(boxes, bridged);
  EXPECT_TRUE(tree.has_touching_pair());
  tree.remove(0);
  EXPECT_TRUE(tree.has_touching_pair());
  tree.remove(1);
  EXPECT_FALSE(tree.has_touching_pair());
}

TEST(BoxTree, empty_tree_reports_nothing) {
  for (bool as_listed : {false, true}) {
    BoxTree tree = as_listed ? BoxTree::packed_as_listed({}, {}) : BoxTree({}, {});
    EXPECT_TRUE(touching(tree, AABB{{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(tree.touching_others().empty());
    size_t pairs = 0;
    tree.for_each_touching_pair([&](uint32_t, uint32_t) { ++pairs; });
    EXPECT_EQ(pairs, 0u);
    EXPECT_FALSE(tree.contains(0));
  }
}

TEST(TileOrder, groups_stay_compact_and_queries_exact_on_bands_and_squares) {
  // A long band of boxes along x, the same band along y, and a square
  // field. Groups of 16 consecutive members should cover little more than a
  // tiling of the centres' box into that many cells as square as the band
  // allows (k cells: k * h + L on a band of length L and height h, 2 *
  // sqrt(k * area) on a square); slices as many as on a square would leave
  // each group of a band stretched across a whole slice.
  struct Case {
    const char* name;
    int32_t length, height;
    bool along_y;
  };
  const Case cases[] = {
      {"band along x", 120000, 100, false}, {"band along y", 120000, 100, true}, {"square", 4000, 4000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Lcg rng(11);
    std::vector<AABB> boxes;
    for (int k = 0; k < 6000; ++k) {
      const auto along = static_cast<int32_t>(rng.below(static_cast<uint64_t>(c.length)));
      const auto across = static_cast<int32_t>(rng.below(static_cast<uint64_t>(c.height)));
      const AABB b{{along, across}, {along + 10, across + 10}};
      boxes.push_back(c.along_y ? AABB{{b.min.y, b.min.x}, {b.max.y, b.max.x}} : b);
    }
    std::vector<uint32_t> members(boxes.size());
    for (uint32_t m = 0; m < members.size(); ++m) members[m] = m;
    const std::vector<uint32_t> order = tile_order(boxes, members, BoxTree::kFanout);
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, members);
    const double k = static_cast<double>(order.size() / BoxTree::kFanout);
    double sum = 0.0;
    for (size_t g = 0; g + BoxTree::kFanout <= order.size(); g += BoxTree::kFanout) {
      AABB group = kEmptyAABB;
      for (size_t e = g; e < g + BoxTree::kFanout; ++e) group = AABB::union_of(group, boxes[order[e]]);
      sum += (static_cast<double>(group.max.x) - group.min.x) + (static_cast<double>(group.max.y) - group.min.y);
    }
    const double l = c.length, h = c.height;
    EXPECT_LE(sum, 3.0 * std::min(k * h + l, 2.0 * std::sqrt(k * l * h)));
    // And the tree built on that order answers as comparing every box does.
    BoxTree tree(boxes, members);
    for (int q = 0; q < 50; ++q) {
      const auto x = static_cast<int32_t>(rng.below(static_cast<uint64_t>(c.length)));
      const auto y = static_cast<int32_t>(rng.below(static_cast<uint64_t>(c.height)));
      AABB query{{x, y}, {x + 300, y + 60}};
      if (c.along_y) query = AABB{{y, x}, {y + 60, x + 300}};
      std::vector<uint32_t> expected;
      for (uint32_t m : members)
        if (boxes_touch(boxes[m], query)) expected.push_back(m);
      EXPECT_EQ(touching(tree, query), expected);
    }
  }
}

TEST(ListedAlongTheLayout, tells_orders_that_run_through_the_layout_from_scrambled_ones) {
  // A grid listed row by row, as files list shapes, and the same grid in a
  // scrambled order; also a row of boxes without height, where areas would
  // say nothing.
  std::vector<AABB> rows, flat;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 60; ++x) rows.push_back(AABB{{20 * x, 20 * y}, {20 * x + 10, 20 * y + 10}});
  for (int32_t x = 0; x < 3000; ++x) flat.push_back(AABB{{20 * x, 0}, {20 * x + 10, 0}});
  auto scrambled = [](std::vector<AABB> boxes) {
    for (size_t k = 0; k < boxes.size(); ++k) std::swap(boxes[k], boxes[(k * 7919) % boxes.size()]);
    return boxes;
  };
  EXPECT_TRUE(listed_along_the_layout(rows));
  EXPECT_TRUE(listed_along_the_layout(flat));
  EXPECT_FALSE(listed_along_the_layout(scrambled(rows)));
  EXPECT_FALSE(listed_along_the_layout(scrambled(flat)));
  EXPECT_TRUE(listed_along_the_layout({}));
  EXPECT_TRUE(listed_along_the_layout(std::vector<AABB>(31, AABB{{0, 0}, {1, 1}})));
}

}  // namespace
}  // namespace vemra
