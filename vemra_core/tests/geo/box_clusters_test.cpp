#include "geo/box_clusters.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vemra {
namespace {

bool same_cluster(const BoxClusters& c, size_t a, size_t b) { return c.cluster_of[a] == c.cluster_of[b]; }

TEST(BoxClusters, closed_boxes_touching_directly_or_through_others_group_together) {
  std::vector<Box64> boxes = {
      {0, 0, 10, 10},    {10, 10, 20, 20},  // corner contact
      {30, 0, 40, 10},   {40, 0, 50, 10},   {50, 5, 60, 6},  // chain along edges
      {100, 100, 90, 90},                   // empty: alone
      {200, 0, 210, 10}, {211, 0, 220, 10},  // one unit apart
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
  boxes.push_back({395, 5, 400, 105});   // joins rows 0 and 1 at their right ends
  boxes.push_back({0, 310, 2, 395});     // hangs from row 3, stops short of row 4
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

}  // namespace
}  // namespace vemra
