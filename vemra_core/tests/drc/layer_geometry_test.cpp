#include "drc/checks/layer_geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vemra {
namespace {

std::vector<std::vector<uint32_t>> lists_of(const ClusterLists& l) {
  std::vector<std::vector<uint32_t>> out;
  for (size_t i = 0; i < l.count(); ++i) out.emplace_back(l.first(i), l.first(i) + l.size(i));
  EXPECT_EQ(l.begin.size(), l.count() + 1);
  EXPECT_EQ(l.members.size(), l.begin.back());
  return out;
}

// Clusters come in the order of their first member, members ascending,
// whether the numbers already run in that order or not.
TEST(ClusterLists, clusters_in_order_of_first_member_whatever_their_numbers) {
  using Lists = std::vector<std::vector<uint32_t>>;
  struct Case {
    const char* what;
    std::vector<uint32_t> cluster_of;
    uint32_t count;
    Lists expected;
  };
  const Case cases[] = {
      {"numbered by first member", {0, 1, 0, 2, 1, 2, 0}, 3, {{0, 2, 6}, {1, 4}, {3, 5}}},
      {"numbered otherwise", {2, 0, 2, 1, 0}, 3, {{0, 2}, {1, 4}, {3}}},
      {"in order until a late jump", {0, 0, 1, 3, 2, 3}, 4, {{0, 1}, {2}, {3, 5}, {4}}},
      {"numbers of roots, not counts", {0, 1, 0, 3, 1, 3}, 6, {{0, 2}, {1, 4}, {3, 5}}},
      {"nothing", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lists_of(cluster_lists(c.cluster_of, c.count)), c.expected) << c.what;

  // Left-out members take no part, and a cluster of only those is none.
  const std::vector<uint8_t> left_out = {0, 1, 0, 1, 0, 0, 1};
  EXPECT_EQ(lists_of(cluster_lists({0, 1, 0, 2, 1, 2, 2}, 3, &left_out)), (Lists{{0, 2}, {4}, {5}}));
  const std::vector<uint8_t> first_left = {1, 0, 0};
  EXPECT_EQ(lists_of(cluster_lists({0, 1, 0}, 2, &first_left)), (Lists{{1}, {2}}));
}

}  // namespace
}  // namespace vemra
