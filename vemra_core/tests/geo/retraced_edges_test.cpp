// Contours that run back along themselves: slits, hairs, cut lines to holes.
#include "geo/retraced_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/lcg.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;
using Path = ClipperLib::Path;

// Edge by edge: two edges on one line, overlapping in a stretch of positive
// length, pointing opposite ways. The twin of runs_back_along_itself.
bool runs_back_by_pairs(const Path& p) {
  auto cross = [](const ClipperLib::IntPoint& o, const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
    return static_cast<__int128>(a.X - o.X) * (b.Y - o.Y) - static_cast<__int128>(a.Y - o.Y) * (b.X - o.X);
  };
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const ClipperLib::IntPoint &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
      if (a == b || c == d || cross(a, b, c) != 0 || cross(a, b, d) != 0) continue;
      auto along = [&](const ClipperLib::IntPoint& q) {
        return static_cast<__int128>(q.X - a.X) * (b.X - a.X) + static_cast<__int128>(q.Y - a.Y) * (b.Y - a.Y);
      };
      const __int128 tc = along(c), td = along(d);
      if (td >= tc) continue;  // same way
      if (std::max<__int128>(0, td) < std::min(along(b), tc)) return true;
    }
  return false;
}

TEST(RetracedEdges, only_stretches_run_both_ways_count) {
  constexpr int64_t kFar = int64_t{1} << 60;
  const ClipperLib::IntPoint kTip{kFar - 1000003 * (int64_t{1} << 28), kFar - 999999937 * (int64_t{1} << 28)};
  struct Case {
    const char* name;
    Path path;
    bool runs_back;
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
      {"hole joined by a cut line",
       {{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 30}, {0, 30}, {0, 40}, {40, 40}, {40, 0}},
       true},
      {"spike back to its root",
       {{0, 0}, {40, 0}, {40, 40}, {24, 40}, {20, 20}, {18, 16}, {20, 20}, {16, 40}, {0, 40}},
       true},
      {"spike whose tip returns past its root",
       {{48, 50},
        {34, 35},
        {33, 33},
        {36, 39},
        {34, 40},
        {27, 29},
        {28, 23},
        {44, 9},
        {33, 27},
        {42, 20},
        {52, 24},
        {52, 28}},
       true},
      {"two points walked back and forth", {{0, 0}, {10, 0}, {0, 0}, {10, 0}}, true},
      {"triangle traced twice the same way", {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {10, 0}, {0, 10}}, false},
      {"bow tie crossing itself", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"two loops meeting at a point",
       {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}},
       false},
      // On one line, opposite ways, but apart or only meeting at an end.
      {"opposite edges on one line, apart",
       {{0, 0}, {10, 0}, {10, 5}, {30, 5}, {30, 0}, {20, 0}, {20, -10}, {0, -10}},
       false},
      {"opposite edges on one line, end to end",
       {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 0}, {10, 0}, {10, -10}, {0, -10}},
       false},
      {"slanted slit", {{0, 0}, {30, 0}, {30, 30}, {20, 20}, {10, 10}, {23, 23}, {0, 30}}, true},
      {"slanted, same line, same way", {{0, 0}, {3, 1}, {3, 5}, {6, 2}, {9, 3}, {9, 9}}, false},
      // Far out, on a steep line of large reduced direction.
      {"steep spike from a far corner", {{0, 0}, {kFar, 0}, {kFar, kFar}, kTip, {kFar, kFar}, {0, kFar}}, true},
      {"steep spike returning one unit off",
       {{0, 0}, {kFar, 0}, {kFar, kFar}, kTip, {kTip.X, kTip.Y + 1}, {kFar, kFar}, {0, kFar}},
       false},
      {"zero-length edges only", {{5, 5}, {5, 5}, {5, 5}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cb::runs_back_along_itself(c.path), c.runs_back) << c.name;
    EXPECT_EQ(runs_back_by_pairs(c.path), c.runs_back) << c.name << " (twin)";
  }
}

TEST(RetracedEdges, agrees_with_the_edge_by_edge_check_on_random_contours) {
  test::Lcg rng(7);
  int found = 0, clean = 0, long_found = 0, long_clean = 0;
  for (int round = 0; round < 6000; ++round) {
    // Points on a small grid meet, overlap and retrace often; some contours
    // are stretched far out, where the products need 128 bits.
    const int64_t span = 2 + static_cast<int64_t>(rng.below(6));
    const bool long_walk = round % 10 == 9;
    const int64_t scale = round % 3 == 0 ? (int64_t{1} << (long_walk ? 50 : 58)) + 12345 : 1;
    const int64_t shift = round % 3 == 0 ? -(int64_t{1} << 60) : 0;
    Path p;
    if (long_walk) {
      // Longer walks of alternate rows and columns on a wider grid: many
      // edges share lines, fewer of them both ways.
      const size_t n = 40 + rng.below(160);
      int64_t x = 0, y = 0;
      for (size_t k = 0; k < n; ++k) {
        (k % 2 == 0 ? x : y) = static_cast<int64_t>(rng.below(static_cast<uint64_t>(span * 300)));
        p.emplace_back(x * scale + shift, y * scale + shift);
      }
    } else {
      const size_t n = 2 + rng.below(9);
      for (size_t k = 0; k < n; ++k) {
        const auto x = static_cast<int64_t>(rng.below(static_cast<uint64_t>(span)));
        const auto y = static_cast<int64_t>(rng.below(static_cast<uint64_t>(span)));
        p.emplace_back(x * scale + shift, y * scale + shift);
      }
    }
    const bool fast = cb::runs_back_along_itself(p);
    ASSERT_EQ(fast, runs_back_by_pairs(p)) << "round " << round;
    (fast ? found : clean) += 1;
    if (long_walk) (fast ? long_found : long_clean) += 1;
  }
  // Both answers come up often enough for the comparison to mean something.
  EXPECT_GT(found, 1000);
  EXPECT_GT(clean, 1000);
  EXPECT_GT(long_found, 100);
  EXPECT_GT(long_clean, 100);
}

}  // namespace
}  // namespace vemra
