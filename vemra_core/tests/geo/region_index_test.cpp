/*
 * Checks that adding shapes through a RegionIndex with merge_indexed covers the same region as
 * merge_as_pieces. It also checks that the index still matches its boundary afterwards and that
 * its box queries return what a scan of every shape returns. A second test checks that describes()
 * turns false once the boundary changes or the index is dropped.
 */
#include "geo/region_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/printers.hpp"
#include "geo/region_pieces.hpp"
#include "support/areas.hpp"

namespace vemra {
namespace {

using test::polygons_of;
using test::twice_area;

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

// The area that one region covers and the other does not.
__int128 area_outside(const Boundary& a, const Boundary& b) {
  // Twice the area of a minus b; zero both ways means the two boundaries cover the same region.
  return twice_area(run_int(contours_int(polygons_of(a)), contours_int(polygons_of(b)), BooleanRule::Difference));
}

TEST(MergeIndexed, covers_what_merging_everything_covers_on_random_input) {
  // A fixed seed, so a failing round repeats exactly.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pos(0, 2000), size(5, 120);
  for (int round = 0; round < 4; ++round) {
    Boundary fast, plain;
    RegionIndex index;
    for (int k = 0; k < 300; ++k) {
      const int32_t x = pos(rng), y = pos(rng);
      Boundary add;
      add.push(rect(x, y, x + size(rng), y + size(rng)));
      // Every seventh shape adds a 100 by 100 frame with walls 10 thick, leaving an 80 by 80 hole.
      if (k % 7 == 0) {
        // A frame now and then, so that holes appear and are cut.
        add.push(rect(x, y, x + 100, y + 10));
        add.push(rect(x, y + 90, x + 100, y + 100));
        add.push(rect(x, y, x + 10, y + 100));
        add.push(rect(x + 90, y, x + 100, y + 100));
      }
      merge_indexed(fast, index, add);
      merge_as_pieces(plain, add);
    }
    EXPECT_EQ(area_outside(fast, plain), 0);
    EXPECT_EQ(area_outside(plain, fast), 0);
    EXPECT_EQ(twice_area(polygons_of(fast)), twice_area(polygons_of(plain)));
    EXPECT_TRUE(index.describes(fast));
    for (const Shape& s : fast.shapes) {
      ASSERT_TRUE(s.is_rectangle() || !is_clockwise(s.polygon()));
    }

    // The index answers what a scan of every member answers.
    for (int q = 0; q < 200; ++q) {
      const int32_t x = pos(rng), y = pos(rng);
      const AABB box{{x, y}, {x + size(rng), y + size(rng)}};
      std::vector<size_t> got, want;
      index.for_each_touching(box, [&](size_t p) { got.push_back(p); });
      for (size_t p = 0; p < fast.shapes.size(); ++p) {
        const AABB& b = fast.shapes[p].aabb();
        // Edges that only touch count as touching: a box whose max.x equals the query's min.x is
        // kept.
        if (!(b.max.x < box.min.x || b.min.x > box.max.x || b.max.y < box.min.y || b.min.y > box.max.y))
          want.push_back(p);
      }
      // Only `got` needs sorting, since `want` is filled in ascending shape order.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
    }
  }
}

TEST(RegionIndex, stops_describing_a_boundary_changed_behind_it) {
  Boundary b;
  b.push(rect(0, 0, 10, 10));
  RegionIndex index;
  EXPECT_FALSE(index.describes(b));
  index.rebuild(b);
  EXPECT_TRUE(index.describes(b));
  b.push(rect(100, 0, 110, 10));
  // Growing the boundary after a rebuild makes the index stale.
  EXPECT_FALSE(index.describes(b));
  index.rebuild(b);
  // Dropping clears even a freshly rebuilt index.
  index.drop();
  EXPECT_FALSE(index.describes(b));
}

}  // namespace
}  // namespace vemra
