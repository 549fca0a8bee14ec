/*
 * Tests for PolygonF64, a polygon of double points that rounds to integer vertices and an integer
 * box. The tests check how its box rounds outward, saturates at the int32 ends, skips NaN and is
 * cached on first use. They check how to_ccw reverses points by the sign of the area, and how
 * signed_area stays exact far from the origin and agrees with signed_area_plain. The rest check
 * how copying, assignment, moving and concurrent first reads treat the cached box.
 */
#include "geo/polygon_f64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "geo/printers.hpp"
#include "geo/shape.hpp"

namespace vemra {
namespace {

// NaN and the infinities drive the skip and saturation cases; kMax and kMin are the ends that
// boxes and vertices saturate to.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

using Kind = PolygonType::Kind;

TEST(FloatPolygonBox, box_floors_minima_ceils_maxima_saturates_and_skips_nan) {
  struct Case {
    const char* name;
    std::vector<Vector2> points;
    AABB expected;
  };
  // Example: in "fractional corners", x 0.2 floors to 0 and y -0.2 floors to -1, while 3.0 stays 3
  // and 4.5 ceils to 5. With NaN in one coordinate only, each coordinate is skipped alone, so x
  // comes only from 4.0 and y only from 1.0. With every x NaN, the x range stays at its start
  // values, with the minimum at kMax and the maximum at kMin.
  const Case cases[] = {
      {"empty", {}, AABB::EMPTY},
      {"fractional corners", {{0.2, -0.2}, {3.0, 4.5}}, {{0, -1}, {3, 5}}},
      {"single fractional point", {{1.5, 1.5}}, {{1, 1}, {2, 2}}},
      {"single whole point", {{2.0, 2.0}}, {{2, 2}, {2, 2}}},
      {"far beyond the range", {{1e12, -1e12}}, {{kMax, kMin}, {kMax, kMin}}},
      {"infinite coordinates", {{-kInf, 0.0}, {kInf, 1.0}}, {{kMin, 0}, {kMax, 1}}},
      {"one NaN point among finite ones", {{0.5, 0.5}, {kNaN, kNaN}, {2.5, 3.0}}, {{0, 0}, {3, 3}}},
      {"NaN in one coordinate only", {{kNaN, 1.0}, {4.0, kNaN}}, {{4, 1}, {4, 1}}},
      {"all x NaN gives an axis that is empty", {{kNaN, 1.0}, {kNaN, 2.0}}, {{kMax, 1}, {kMin, 2}}},
  };
  // Each case also checks the caching order: no box right after make, the box computed on the
  // first aabb() call, and cached from then on.
  for (const Case& c : cases) {
    const PolygonF64 p = PolygonF64::make(c.points);
    EXPECT_FALSE(p.aabb_cached()) << c.name;
    EXPECT_EQ(p.aabb(), c.expected) << c.name;
    EXPECT_TRUE(p.aabb_cached()) << c.name;
  }
}

TEST(FloatPolygonPoints, rounding_is_half_away_from_zero_saturated_and_nan_becomes_zero) {
  const PolygonF64 p = PolygonF64::make(
      {{2.5, -2.5}, {-0.5, 0.5}, {kNaN, 3e10}, {0.49, -0.49}, {-kInf, 2147483646.6}, {-2147483648.4, 1.5}});
  // Worked values: 2.5 gives 3 and -0.5 gives -1, while 0.49 gives 0. 3e10 saturates to kMax and
  // NaN becomes 0. 2147483646.6 rounds up to 2147483647, which is kMax, and -2147483648.4 rounds
  // to kMin.
  const std::vector<Vertex> expected = {{3, -3}, {-1, 1}, {0, kMax}, {0, 0}, {kMin, kMax}, {kMin, 2}};
  EXPECT_EQ(p.to_vertex_list(), expected);
  EXPECT_EQ(p.vertices().size(), expected.size());  // the polygon itself is untouched
}

TEST(FloatPolygonOrientation, only_a_negative_area_reverses_the_points) {
  struct Case {
    const char* name;
    std::vector<Vector2> points;
    bool reversed;
  };
  // The clockwise square has area -1, so only it reverses; zero area and a NaN area are not
  // negative, so those points keep their order.
  const Case cases[] = {
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"zero area", {{0, 0}, {1, 1}, {2, 2}}, false},
      {"NaN coordinate", {{0, 0}, {0, 1}, {kNaN, 1}, {1, 0}}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    const PolygonF64 p = PolygonF64::make(c.points);
    std::vector<Vector2> expected(c.points);
    if (c.reversed) std::reverse(expected.begin(), expected.end());
    const std::vector<Vector2> got = p.to_ccw();
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      // Compare bit patterns so that NaN entries match themselves.
      EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(Vector2)), 0) << c.name << " #" << i;
    }
    // to_ccw returns a new list; the polygon still holds as many points as it was made with.
    EXPECT_EQ(p.vertices().size(), c.points.size()) << c.name;
  }
}

// Rings of a few DBU² far from the origin, where the squares of the
// coordinates (up to 2^62) swamp the area: the area and its sign stay.
TEST(SignedArea, a_small_ring_keeps_its_area_and_turn_at_any_distance_from_the_origin) {
  struct Ring {
    const char* name;
    std::vector<Vector2> points;
    double area;
  };
  const Ring rings[] = {
      {"triangle of legs 2", {{0, 0}, {2, 0}, {0, 2}}, 2.0},
      {"triangle of legs 10", {{0, 0}, {10, 0}, {0, 10}}, 50.0},
      {"1 x 2 hole, clockwise", {{0, 0}, {0, 2}, {1, 2}, {1, 0}}, -2.0},
      {"slanted sliver 1000 long", {{0, 0}, {1000, 999}, {1001, 1000}}, 0.5},
      {"half-DBU corners", {{0.5, 0}, {2, 0.5}, {0.5, 1.5}}, 1.125},
      {"collinear only", {{0, 0}, {3, 3}, {7, 7}}, 0.0},
  };
  // The last offset, 2147483600, puts points past INT32_MAX, which is about 2^31; as doubles they
  // are still exact, and their squares are near 2^62.
  const double offsets[][2] = {{0, 0}, {1e8, -2e8}, {3e8, 3e8}, {-1.5e9, 1.5e9}, {2e9, -2e9}, {2147483600, 2147483600}};
  for (const Ring& r : rings) {
    for (const auto& o : offsets) {
      std::vector<Vector2> moved;
      for (const Vector2& p : r.points) moved.push_back({p.x + o[0], p.y + o[1]});
      EXPECT_EQ(signed_area(moved), r.area) << r.name << " at " << o[0] << ", " << o[1];
      // Every ring here has distinct points, so the first point stays first only when to_ccw does
      // not reverse; this checks the turn without reading the area.
      EXPECT_EQ(PolygonF64::make(moved).to_ccw().front() == moved.front(), r.area >= 0.0)
          << r.name << " at " << o[0] << ", " << o[1];
    }
  }

  // Fewer than three points give zero, while any NaN or infinite coordinate gives NaN instead of a
  // finite area.
  EXPECT_EQ(signed_area({}), 0.0);
  EXPECT_EQ(signed_area({{1, 2}, {3, 4}}), 0.0);
  EXPECT_TRUE(std::isnan(signed_area({{0, 0}, {kNaN, 1}, {1, 0}})));
  EXPECT_TRUE(std::isnan(signed_area({{0, 0}, {1, 0}, {1, kInf}, {0, 1}})));
}

// signed_area against its plain twin on random rings (any order, so any
// sign, self-crossing included): small ones, whose double sum is exact, and
// ones hundreds of millions of DBU across, which need the 128-bit sum; whole
// and quarter-DBU coordinates. Neither moves under a whole translation
// anywhere within 32-bit coordinates.
TEST(SignedArea, agrees_with_its_plain_twin_and_no_translation_changes_it) {
  // A fixed seed makes every round repeat, so a failing round number can be rerun.
  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<int> count(3, 14), quarter(0, 3), coin(0, 1);
  // Large coordinates reach 2^29 and shifts reach 2^30, so a moved point stays under 2^29 + 2^30 +
  // 0.75, inside the 32-bit range.
  std::uniform_int_distribution<int32_t> small(-3000, 3000), large(-(1 << 29), 1 << 29);
  std::uniform_int_distribution<int32_t> shift(-(1 << 30), 1 << 30);
  for (int round = 0; round < 4000; ++round) {
    std::vector<Vector2> ring, fine;
    const int n = count(rng);
    auto& coord = coin(rng) ? small : large;
    for (int i = 0; i < n; ++i) {
      const double x = coord(rng), y = coord(rng);
      ring.push_back({x, y});
      fine.push_back({x + 0.25 * quarter(rng), y + 0.25 * quarter(rng)});
    }
    const double dx = shift(rng), dy = shift(rng);
    for (const std::vector<Vector2>* r : {&ring, &fine}) {
      const double area = signed_area(*r);
      const double plain = signed_area_plain(*r);
      // The two sums must match bit for bit, so even a zero of the other sign counts as a
      // mismatch.
      ASSERT_EQ(std::memcmp(&area, &plain, sizeof area), 0) << "round " << round << ": " << area << " vs " << plain;
      std::vector<Vector2> moved = *r;
      for (Vector2& p : moved) p = {p.x + dx, p.y + dy};
      ASSERT_EQ(signed_area(moved), area) << "round " << round << " by " << dx << ", " << dy;
      ASSERT_EQ(signed_area_plain(moved), area) << "round " << round << " by " << dx << ", " << dy;
    }
  }
}

// from_vertex_list turns the int vertices into doubles exactly; make and from_vertex_list leave
// the kind Unclassified.
TEST(FloatPolygonConstruction, constructors_keep_points_and_set_the_classification) {
  const PolygonF64 raw = PolygonF64::make({{0.5, 1.5}, {2, 3}});
  EXPECT_EQ(raw.polygon_type().kind, Kind::Unclassified);
  EXPECT_EQ(raw.vertices(), (std::vector<Vector2>{{0.5, 1.5}, {2, 3}}));

  const PolygonF64 exact = PolygonF64::from_vertex_list({{kMin, kMax}, {-1, 7}});
  EXPECT_EQ(exact.polygon_type().kind, Kind::Unclassified);
  EXPECT_EQ(exact.vertices(), (std::vector<Vector2>{{-2147483648.0, 2147483647.0}, {-1.0, 7.0}}));

  // Corners are used as given, even when they are not in ascending order.
  const PolygonF64 rect = PolygonF64::from_rectangle(Rectangle::make({10, 0}, {0, 5}));
  EXPECT_EQ(rect.polygon_type().kind, Kind::Convex);
  // The ring starts at the first corner, then takes the second corner's x with the first corner's
  // y, then the second corner, then the first x with the second y.
  EXPECT_EQ(rect.vertices(), (std::vector<Vector2>{{10, 0}, {0, 0}, {0, 5}, {10, 5}}));
  EXPECT_FALSE(rect.aabb_cached());
}

TEST(FloatPolygonCopy, a_copy_carries_the_box_only_when_it_was_already_computed) {
  // The copy is taken after aabb() has run, so the cached box goes with it; the second pair copies
  // before any box exists.
  const PolygonF64 computed = PolygonF64::make({{0.5, 0.5}, {3.5, 2.0}});
  const AABB box = computed.aabb();
  const PolygonF64 copy_of_computed = computed;
  EXPECT_TRUE(copy_of_computed.aabb_cached());
  EXPECT_EQ(copy_of_computed.aabb(), box);

  const PolygonF64 fresh = PolygonF64::make({{0.5, 0.5}, {3.5, 2.0}});
  const PolygonF64 copy_of_fresh = fresh;
  EXPECT_FALSE(copy_of_fresh.aabb_cached());
  EXPECT_EQ(copy_of_fresh.aabb(), box);
  EXPECT_FALSE(fresh.aabb_cached());  // the copy's first use does not fill the original
}

TEST(FloatPolygonCopy, assignment_replaces_a_cached_box_with_the_new_points_box) {
  // The target's box is cached first, so the assignment must drop it. The new points' corner (1.5,
  // 1) then ceils to (2, 1).
  PolygonF64 target = PolygonF64::make({{100, 100}, {200, 200}});
  ASSERT_EQ(target.aabb(), (AABB{{100, 100}, {200, 200}}));

  const PolygonF64 fresh = PolygonF64::make({{0, 0}, {1.5, 1}});
  target = fresh;
  EXPECT_FALSE(target.aabb_cached());
  EXPECT_EQ(target.aabb(), (AABB{{0, 0}, {2, 1}}));

  PolygonF64 moved_into = PolygonF64::make({{-9, -9}});
  ASSERT_EQ(moved_into.aabb(), (AABB{{-9, -9}, {-9, -9}}));
  // Move assignment from a temporary follows the same rule as copy assignment.
  moved_into = PolygonF64::make({{5, 5}, {6, 7}});
  EXPECT_FALSE(moved_into.aabb_cached());
  EXPECT_EQ(moved_into.aabb(), (AABB{{5, 5}, {6, 7}}));
}

TEST(FloatPolygonCopy, moving_keeps_the_cache_and_leaves_an_empty_polygon_behind) {
  // with_type sets the kind Convex, which the moved-to polygon must keep together with the cached
  // box.
  PolygonF64 source = PolygonF64::with_type({{1, 2}, {3, 4}, {0, 9}}, PolygonType::convex());
  const AABB box = source.aabb();
  PolygonF64 moved(std::move(source));
  EXPECT_TRUE(moved.aabb_cached());
  EXPECT_EQ(moved.aabb(), box);
  EXPECT_EQ(moved.polygon_type().kind, Kind::Convex);
  // The moved-from polygon must not keep a box for points it no longer has.
  EXPECT_TRUE(source.vertices().empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.aabb(), AABB::EMPTY);   // NOLINT(bugprone-use-after-move)
}

TEST(FloatPolygonCopy, concurrent_first_callers_all_get_the_same_box) {
  std::vector<Vector2> points;
  // 5000 points make the first box slow enough that the eight threads overlap; the expected box
  // comes from a separate polygon, so it does not share p's cache.
  for (int i = 0; i < 5000; ++i) points.push_back({i * 0.25 - 300.0, std::sin(i * 0.01) * 1000.0});
  const PolygonF64 p = PolygonF64::make(points);
  const AABB expected = PolygonF64::make(points).aabb();
  constexpr int kThreads = 8;
  std::vector<AABB> seen(kThreads);
  std::vector<std::thread> threads;
  // Every thread calls aabb() on the same polygon with no box yet cached, and each must read the
  // whole box.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { seen[t] = p.aabb(); });
  for (auto& th : threads) th.join();
  for (const AABB& b : seen) EXPECT_EQ(b, expected);
  EXPECT_TRUE(p.aabb_cached());
}

}  // namespace
}  // namespace vemra
