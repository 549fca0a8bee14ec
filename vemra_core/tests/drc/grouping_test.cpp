/*
 * Tests how polygons are split into groups that are joined, directly or through a chain, by shared
 * interior area, where touching at an edge or having overlapping boxes is not enough. They also
 * test how one member, the largest by area, is picked from each group, with ties and NaN areas
 * keeping the earlier index and an empty group stopping with a message.
 */
#include "drc/grouping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "geo/f64_polygons.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::box;

// Set comparison ignores the order of the groups; duplicate groups collapse, which the size check
// below catches.
std::set<std::vector<size_t>> as_set(const IndexGroups& g) {
  return {g.begin(), g.end()};
}

TEST(GroupByOverlap, groups_are_closed_transitively_and_compared_as_sets) {
  struct Case {
    const char* name;
    std::vector<PolygonF64> polygons;
    std::set<std::vector<size_t>> groups;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"first and third overlap", {box(0, 0, 10, 10), box(20, 0, 30, 10), box(5, 5, 15, 15)}, {{0, 2}, {1}}},
      {"a chain is one group", {box(0, 0, 10, 10), box(9, 0, 20, 10), box(19, 0, 30, 10)}, {{0, 1, 2}}},
      {"touching along an edge is not overlap", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, {{0}, {1}}},
      {"boxes meet but shapes do not",
       {PolygonF64::make({{0, 0}, {10, 0}, {0, 10}}), PolygonF64::make({{10, 10}, {10, 4}, {4, 10}})},
       {{0}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexGroups g = group_by_overlap(c.polygons);
    EXPECT_EQ(as_set(g), c.groups);
    EXPECT_EQ(g.size(), c.groups.size());
  }
}

TEST(SelectLargestPerGroup, largest_area_wins_and_ties_or_nan_keep_the_earlier_member) {
  const double nan = std::nan("");
  std::vector<PolygonF64> p{box(0, 0, 10, 10),
                            box(0, 0, 20, 20),
                            box(0, 0, 20, 20),
                            box(0, 0, 5, 5),
                            PolygonF64::make({{nan, 0}, {1, 0}, {1, 1}}),
                            box(0, 0, 100, 100)};
  // Groups may reuse indexes ({0,2} repeats them) and each is judged on its own: in {0,2}, box 2
  // (area 400) beats box 0 (area 100).
  IndexGroups groups{{0, 1, 2}, {3}, {4, 5}, {0, 2}};
  // {0,1,2}: 1 and 2 tie, 1 first; {4,5}: NaN first, never replaced by a comparison.
  EXPECT_EQ(select_largest_per_group(p, groups), (std::vector<size_t>{1, 3, 4, 2}));
}

TEST(SelectLargestPerGroup, an_empty_group_stops_with_the_invariant_text) {
  std::vector<PolygonF64> p{box(0, 0, 1, 1)};
  // Index 0 is valid, so only the second, empty group can cause the stop.
  std::string message = test::stop_message([&] { select_largest_per_group(p, {{0}, {}}); });
  EXPECT_NE(message.find("group_by_overlap produced an empty group"), std::string::npos) << message;
}

}  // namespace
}  // namespace vemra
