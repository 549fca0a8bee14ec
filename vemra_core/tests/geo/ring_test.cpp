#include "geo/ring.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vemra {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(RingOrientation, sign_of_the_area_exact_at_the_coordinate_limits) {
  struct Case {
    const char* name;
    std::vector<Vertex> ring;
    int expected;
  };
  const Case cases[] = {
      {"counter-clockwise square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
      {"closing repeat changes nothing", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1},
      {"concave ring", {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}, 1},
      {"empty", {}, 0},
      {"two vertices", {{0, 0}, {5, 5}}, 0},
      {"collinear, no area", {{0, 0}, {5, 5}, {10, 10}}, 0},
      // A figure eight whose two loops cancel.
      {"opposite loops of equal area", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0},
      // Every cross product near 2^62: a 64-bit sum overflows.
      {"whole coordinate range", {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}, 1},
      // Twice the area is 1 among products near 2^61: summed in doubles it
      // comes out 0.
      {"sliver far from the origin",
       {{-1876441903, -1051970500}, {-153590806, 670880596}, {-1876441902, -1051970499}},
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ring_orientation(c.ring), c.expected) << c.name;
    std::vector<Vertex> reversed(c.ring.rbegin(), c.ring.rend());
    EXPECT_EQ(ring_orientation(reversed), -c.expected) << c.name << ", reversed";
  }
}

}  // namespace
}  // namespace vemra
