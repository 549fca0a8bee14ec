#include "viewer/dashes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vemra {
namespace {

constexpr ScreenRect kEverywhere{{-1e18f, -1e18f}, {1e18f, 1e18f}};

TEST(Dashes, spacing_pattern_restarts_at_each_edge_and_ends_at_its_end) {
  EXPECT_EQ(dash_spans({0, 0}, {100, 0}, 12, 6, kEverywhere),
            (std::vector<DashSpan>{{0, 12}, {18, 30}, {36, 48}, {54, 66}, {72, 84}, {90, 100}}));
  EXPECT_EQ(dash_spans({5, 5}, {5, 6}, 12, 6, kEverywhere), (std::vector<DashSpan>{{0, 1}}));
  EXPECT_TRUE(dash_spans({5, 5}, {5.0005, 5}, 12, 6, kEverywhere).empty());
  EXPECT_EQ(dash_spans({0, 0}, {0, 10}, 2.5, 4, kEverywhere), (std::vector<DashSpan>{{0, 2.5}, {6.5, 9}}));
}

TEST(Dashes, clipped_pattern_keeps_every_visible_dash_in_place) {
  // The clipped dashes are exactly the unclipped ones that reach the rectangle.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-400, 1200);
  const ScreenRect visible{{0, 0}, {800, 600}};
  for (int round = 0; round < 500; ++round) {
    const Vector2 a{coord(rng), coord(rng)};
    const Vector2 b{coord(rng), coord(rng)};
    const bool enclosure = round % 2 == 1;
    const double dash = enclosure ? 2.5 : 12.0;
    const double gap = enclosure ? 4.0 : 6.0;
    const std::vector<DashSpan> all = dash_spans(a, b, dash, gap, kEverywhere);
    const std::vector<DashSpan> clipped = dash_spans(a, b, dash, gap, visible);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    auto at = [&](double t) {
      return ScreenPoint{float(a.x + (b.x - a.x) / length * t), float(a.y + (b.y - a.y) / length * t)};
    };
    for (const DashSpan& s : all) {
      // A dash reaches the rectangle when some point of it lies inside; test
      // a fine sampling of it.
      bool reaches = false;
      for (int k = 0; k <= 64 && !reaches; ++k)
        reaches = visible.grown(-0.01f).contains(at(s.start + (s.end - s.start) * k / 64));
      const bool kept = std::find(clipped.begin(), clipped.end(), s) != clipped.end();
      if (reaches) {
        EXPECT_TRUE(kept) << "round " << round << " dash " << s.start << "-" << s.end;
      }
    }
    for (const DashSpan& s : clipped) {
      EXPECT_NE(std::find(all.begin(), all.end(), s), all.end()) << "round " << round;
    }
  }
}

TEST(Dashes, edge_far_longer_than_the_canvas_yields_only_the_visible_dashes) {
  // 10^6 µm at 500 px/DBU is 5e11 px: the whole pattern would never end in
  // floats and would take hours in doubles.
  const ScreenRect visible{{-3, -3}, {803, 603}};
  const std::vector<DashSpan> spans = dash_spans({-2.5e11, 300}, {2.5e11, 300}, 2.5, 4, visible);
  ASSERT_FALSE(spans.empty());
  EXPECT_LE(spans.size(), 806 / 6.5 + 2);
  for (const DashSpan& s : spans) {
    const double start_x = -2.5e11 + s.start;
    EXPECT_GE(start_x + 2.5, -3.0);
    EXPECT_LE(start_x, 803.0);
    // Still on the pattern that starts at the far end.
    EXPECT_EQ(std::fmod(s.start, 6.5), 0.0);
  }
  EXPECT_TRUE(dash_spans({-2.5e11, 900}, {2.5e11, 900}, 2.5, 4, visible).empty());
}

}  // namespace
}  // namespace vemra
