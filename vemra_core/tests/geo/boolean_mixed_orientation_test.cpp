#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "support/lcg.hpp"
#include "winding_grid.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;
using Paths = std::vector<ClipperLib::Path>;

using test::covers_non_zero_region;

ClipperLib::Path box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
ClipperLib::Path clockwise(ClipperLib::Path p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// Boxes around (1950, 270): the piece [1950, 1960] x [270, 280] is cut off
// from its neighbours (a clockwise box cancels the box to its left), and the
// library turned it as a hole while listing it as an outer contour. The far
// boxes change nothing in the region there, but without them the run goes right.
Paths cut_off_piece_case() {
  return {box(1940, 260, 2000, 270),
          box(1950, 280, 1990, 340),
          box(250, 860, 300, 910),
          box(1940, 270, 1960, 280),
          box(1350, 940, 1390, 970),
          box(2250, 280, 2290, 290),
          box(520, 300, 550, 310),
          box(1910, 1520, 1950, 1530),
          box(2070, 240, 2090, 250),
          box(1990, 240, 2000, 290),
          box(1110, 10, 1120, 40),
          box(2210, 1660, 2270, 1700),
          box(130, 1030, 140, 1090),
          box(2380, 2250, 2440, 2310),
          box(2070, 950, 2100, 980),
          box(2130, 1730, 2150, 1770),
          clockwise(box(1940, 220, 1950, 280))};
}

TEST(MixedOrientationUnion, piece_cut_off_by_a_clockwise_box_stays_filled) {
  Paths input = cut_off_piece_case();
  Paths got;
  cb::unite(input, got);
  EXPECT_TRUE(covers_non_zero_region(got, input));

  std::vector<ContourInt> contours;
  for (const ClipperLib::Path& p : input) contours.push_back(cb::from_int_path(p));
  Paths through_api;
  for (const Polygon& p : run_int(std::move(contours), {}, BooleanRule::SubjectUnion))
    through_api.push_back(cb::to_int_path(p.vertices()));
  EXPECT_TRUE(covers_non_zero_region(through_api, input));
}

TEST(MixedOrientationUnion, random_boxes_with_some_clockwise_cover_their_non_zero_region) {
  // Dense boxes on a coarse grid, a share of them clockwise: without the
  // second pass about one run in five came back wrong.
  for (int percent : {5, 30}) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      test::Lcg rng(seed);
      auto below = [&](int64_t bound) { return static_cast<int64_t>(rng.below(static_cast<uint64_t>(bound))); };
      Paths input;
      for (int n = 0; n < 400; ++n) {
        int64_t x = 10 * below(80), y = 10 * below(80), w = 10 * (1 + below(6)), h = 10 * (1 + below(6));
        ClipperLib::Path p = box(x, y, x + w, y + h);
        input.push_back(below(100) < percent ? clockwise(p) : p);
      }
      Paths got;
      cb::unite(input, got);
      EXPECT_TRUE(covers_non_zero_region(got, input)) << percent << "% clockwise, seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vemra
