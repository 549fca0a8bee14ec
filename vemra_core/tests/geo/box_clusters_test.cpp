#include "geo/box_clusters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace vemra {
namespace {

bool same_cluster(const BoxClusters& c, size_t a, size_t b) {
  return c.cluster_of[a] == c.cluster_of[b];
}

TEST(BoxClusters, closed_boxes_touching_directly_or_through_others_group_together) {
  std::vector<Box64> boxes = {
      {0, 0, 10, 10},     {10, 10, 20, 20},                   // corner contact
      {30, 0, 40, 10},    {40, 0, 50, 10},   {50, 5, 60, 6},  // chain along edges
      {100, 100, 90, 90},                                     // empty: alone
      {200, 0, 210, 10},  {211, 0, 220, 10},                  // one unit apart
  };
  BoxClusters c = cluster_boxes(boxes);
  EXPECT_EQ(c.count, 5u);
  EXPECT_TRUE(same_cluster(c, 0, 1));
  EXPECT_TRUE(same_cluster(c, 2, 4));
  EXPECT_FALSE(same_cluster(c, 1, 2));
  EXPECT_FALSE(same_cluster(c, 6, 7));
  EXPECT_FALSE(same_cluster(c, 5, 0));
}

TEST(BoxClusters, grid_buckets_agree_with_brute_force_on_many_boxes) {
  // Rows of small boxes, touching within a row; a bar joining rows 0 and 1,
  // a bar hanging from row 3, and a big box far away touching nothing.
  std::vector<Box64> boxes;
  for (int row = 0; row < 8; ++row)
    for (int i = 0; i < 40; ++i) boxes.push_back({i * 10, row * 100, i * 10 + 10, row * 100 + 10});
  boxes.push_back({395, 5, 400, 105});  // joins rows 0 and 1 at their right ends
  boxes.push_back({0, 310, 2, 395});    // hangs from row 3, stops short of row 4
  boxes.push_back({-100000, -100000, -50000, -50000});
  BoxClusters c = cluster_boxes(boxes);

  // Brute force reference.
  size_t n = boxes.size();
  std::vector<size_t> ref(n);
  for (size_t i = 0; i < n; ++i) ref[i] = i;
  auto find = [&](size_t a) {
    while (ref[a] != a) a = ref[a];
    return a;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      const Box64 &a = boxes[i], &b = boxes[j];
      if (!(a.x1 < b.x0 || a.x0 > b.x1 || a.y1 < b.y0 || a.y0 > b.y1)) ref[find(i)] = find(j);
    }
  std::set<size_t> roots;
  for (size_t i = 0; i < n; ++i) roots.insert(find(i));
  EXPECT_EQ(c.count, roots.size());
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) ASSERT_EQ(same_cluster(c, i, j), find(i) == find(j)) << i << " " << j;
  EXPECT_EQ(c.count, 8u);  // rows 0+1 joined, 6 other rows, the far box
}

// Random boxes of mixed sizes, enough for the grid buckets and some long
// enough to be compared with every box: the partition is the brute-force
// one, clusters are numbered in the order of their first box, and boxes of
// 32-bit corners give the very same numbers.
TEST(BoxClusters, random_boxes_of_either_width_match_brute_force_numbered_by_first_box) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int32_t> pos(-5000, 5000), side(0, 120), pick(0, 19);
  for (int round = 0; round < 20; ++round) {
    std::vector<Box64> boxes;
    std::vector<AABB> narrow;
    for (int i = 0, n = 70 + 40 * round; i < n; ++i) {
      const int32_t x = pos(rng), y = pos(rng);
      int32_t w = side(rng), h = side(rng);
      if (pick(rng) == 0) w *= 40;  // a long bar across many cells
      if (pick(rng) == 0) h = -1;   // empty
      boxes.push_back({x, y, x + w, y + h});
      narrow.push_back(AABB{{x, y}, {x + w, y + h}});
    }
    const BoxClusters c = cluster_boxes(boxes);
    const BoxClusters c32 = cluster_boxes(narrow);
    ASSERT_EQ(c32.cluster_of, c.cluster_of) << "round " << round;
    ASSERT_EQ(c32.count, c.count);

    const size_t n = boxes.size();
    std::vector<size_t> ref(n);
    for (size_t i = 0; i < n; ++i) ref[i] = i;
    auto find = [&](size_t a) {
      while (ref[a] != a) a = ref[a];
      return a;
    };
    auto empty = [](const Box64& b) { return b.x1 < b.x0 || b.y1 < b.y0; };
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < i; ++j) {
        const Box64 &a = boxes[i], &b = boxes[j];
        if (!empty(a) && !empty(b) && !(a.x1 < b.x0 || a.x0 > b.x1 || a.y1 < b.y0 || a.y0 > b.y1))
          ref[find(i)] = find(j);
      }
    uint32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i; ++j)
        ASSERT_EQ(same_cluster(c, i, j), find(i) == find(j)) << "round " << round << ": " << i << " " << j;
      // A cluster's number is given at its first box, in turn.
      if (c.cluster_of[i] == next) ++next;
      ASSERT_LT(c.cluster_of[i], next) << "round " << round << ": box " << i;
    }
    EXPECT_EQ(next, c.count);
  }
}

// The small-set test against the clustering it stands in for: random sets of
// up to a few more boxes than it takes, on a coarse lattice so that they
// touch at edges and corners, some of them empty.
TEST(BoxClusters, a_few_boxes_form_one_cluster_exactly_when_the_clustering_finds_one) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int64_t> pos(0, 12), size(0, 5), count(0, kFewBoxes + 2), chance(0, 19);
  size_t one = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<Box64> boxes(static_cast<size_t>(count(rng)));
    for (Box64& b : boxes) {
      b.x0 = pos(rng), b.y0 = pos(rng), b.x1 = b.x0 + size(rng), b.y1 = b.y0 + size(rng);
      if (chance(rng) == 0) std::swap(b.x0, b.x1), b.x0 += 1;  // empty
    }
    const bool none_empty =
        std::none_of(boxes.begin(), boxes.end(), [](const Box64& b) { return b.x1 < b.x0 || b.y1 < b.y0; });
    const bool expected = !boxes.empty() && boxes.size() <= kFewBoxes && none_empty && cluster_boxes(boxes).count == 1;
    ASSERT_EQ(few_in_one_cluster(boxes), expected) << "round " << round;
    one += expected;
  }
  EXPECT_GT(one, 1000u);  // both answers were tried often
}

}  // namespace
}  // namespace vemra
