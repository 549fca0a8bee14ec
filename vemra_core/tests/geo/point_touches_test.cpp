#include "geo/point_touches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/rings.hpp"

namespace vemra {
namespace {

using test::signed_area;
using Points = std::vector<Vector2>;
using Region = std::vector<PolygonF64>;

// Two L-shaped pieces meeting at the corners (20,10) and (10,20), round the
// square (10,10)..(20,20) that neither covers.
const Points kLowerL = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
const Points kUpperL = {{20, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 20}, {20, 20}};
// The same two as one outer contour with the square as a hole pinched
// against it at those corners: the other way the overlay may list them.
const Points kPinchedOuter = {{0, 0}, {20, 0}, {20, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 20}, {0, 20}};
const Points kPinchedHole = {{10, 10}, {10, 20}, {20, 20}, {20, 10}};

Points shifted(Points points, double dx) {
  for (Vector2& p : points) p.x += dx;
  return points;
}

Region region(const std::vector<Points>& rings) {
  Region out;
  for (const Points& r : rings) out.push_back(PolygonF64::make(r));
  return out;
}

// Each part as its outer contour's area and its number of holes, sorted.
std::vector<std::string> summary(const std::vector<Region>& parts) {
  std::vector<std::string> out;
  for (const Region& part : parts) {
    double net = 0.0;
    for (const PolygonF64& ring : part) net += signed_area(ring.vertices());
    out.push_back(std::to_string(std::lround(signed_area(part.front().vertices()))) + "/" +
                  std::to_string(std::lround(net)) + " holes " + std::to_string(part.size() - 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PointTouches, a_region_is_parted_only_where_its_inside_meets_itself_at_points) {
  struct Case {
    const char* what;
    std::vector<Points> rings;
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {"hole pinched at two shared corners", {kPinchedOuter, kPinchedHole}, {"300/300 holes 0", "300/300 holes 0"}},
      {"hole pinched at two points inside the outer edges",
       {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{0, 10}, {10, 15}, {20, 10}, {10, 5}}},
       {"150/150 holes 0", "150/150 holes 0"}},
      {"hole touching at one point stays a hole",
       {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{15, 0}, {10, 10}, {20, 10}}},
       {"900/850 holes 1"}},
      {"a chain of holes from the outer contour back to it",
       {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{20, 0}, {20, 20}, {25, 10}}, {{20, 20}, {20, 40}, {25, 30}}},
       {"700/700 holes 0", "800/800 holes 0"}},
      {"a chain of holes from the outer contour to nowhere",
       {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{20, 0}, {20, 20}, {25, 10}}, {{20, 20}, {25, 30}, {30, 20}}},
       {"1600/1500 holes 2"}},
      {"hole touching nothing",
       {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{10, 10}, {10, 20}, {20, 20}, {20, 10}}},
       {"900/800 holes 1"}},
      {"off the overlay's grid: as it is",
       {shifted(kPinchedOuter, 0.1), shifted(kPinchedHole, 0.1)},
       {"700/600 holes 1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(parted_at_point_touches(region(c.rings))), c.parts) << c.what;
}

// Rotated a quarter turn, a layout of two pieces meeting at two points came
// out of the overlay as two regions one way and as one region with a hole
// the other: the rule checks measured one narrow region (48) or two (96 and
// 48) as the layout was turned.
TEST(PointTouches, pieces_meeting_at_two_points_are_two_regions_however_the_overlay_lists_them) {
  const std::vector<Region> as_two = regions_of(region({kLowerL, kUpperL}));
  const std::vector<Region> as_pinched = regions_of(region({kPinchedOuter, kPinchedHole}));
  EXPECT_EQ(summary(as_two), (std::vector<std::string>{"300/300 holes 0", "300/300 holes 0"}));
  EXPECT_EQ(summary(as_pinched), summary(as_two));
  for (const Region& part : as_pinched) {
    const Points& ring = part.front().vertices();
    // Whole corners of the pieces, nothing added along their edges.
    EXPECT_EQ(ring.size(), 6u);
  }
}

}  // namespace
}  // namespace vemra
