// The ear clipper against a plain restart-from-the-front reference: same
// triangles in the same order, same failure report, on random rings that
// include self-crossings, repeated points and collinear runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/printers.hpp"

namespace vemra {
namespace {

using Tri = std::vector<std::vector<Vertex>>;

__int128 w(int32_t a) {
  return a;
}

bool left_or_on(const Vertex& a, const Vertex& b, const Vertex& p) {
  return (w(p.y) - a.y) * (w(b.x) - a.x) >= (w(p.x) - a.x) * (w(b.y) - a.y);
}

// Scans from the front after every clip, exactly as the algorithm is stated;
// when no ear is left, drops the first point equal to the one after it (a
// zero-length edge) and goes on.
Tri reference(std::vector<Vertex> v, bool& failed) {
  failed = false;
  Tri out;
  if (v.size() < 3) return out;
  __int128 s = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[(i + 1) % v.size()];
    s += w(p.x) * q.y - w(q.x) * p.y;
  }
  if (s < 0) std::reverse(v.begin(), v.end());
  while (v.size() > 3) {
    const size_t m = v.size();
    bool clipped = false;
    for (size_t i = 0; i < m && !clipped; ++i) {
      const Vertex a = v[i == 0 ? m - 1 : i - 1], b = v[i], c = v[i + 1 == m ? 0 : i + 1];
      if (!((w(c.y) - a.y) * (w(b.x) - a.x) > (w(c.x) - a.x) * (w(b.y) - a.y))) continue;
      bool blocked = false;
      for (const Vertex& p : v) {
        if (p == a || p == b || p == c) continue;
        if (left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p)) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      out.push_back({a, b, c});
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (clipped) continue;
    // No ear: a point repeated at once is passed over, the first such one.
    for (size_t i = 0; i < v.size() && !clipped; ++i) {
      if (v[i] == v[(i + 1) % v.size()]) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        clipped = true;
      }
    }
    if (!clipped) {
      failed = true;
      return out;
    }
  }
  out.push_back(v);
  return out;
}

// Both clippers on the ring: the same triangles, and a failure report
// exactly when the reference fails. The reference's outcome comes back in
// `failed` and `triangles`.
::testing::AssertionResult same_as_reference(const std::vector<Vertex>& ring, bool& failed, size_t& triangles) {
  const Tri expected = reference(ring, failed);
  triangles = expected.size();
  testing::internal::CaptureStderr();
  const Tri got = triangulate_polygon(ring);
  const std::string err = testing::internal::GetCapturedStderr();
  if (got != expected)
    return ::testing::AssertionFailure() << got.size() << " triangles where the plain scan gives " << expected.size()
                                         << " (or different ones), ring of " << ring.size();
  if (err.empty() == failed) return ::testing::AssertionFailure() << "failure report \"" << err << "\"";
  return ::testing::AssertionSuccess();
}

std::vector<Vertex> random_ring(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(3, 14), coord(0, 6), kind(0, 3);
  std::vector<Vertex> v;
  const int n = count(rng);
  if (kind(rng) == 0) {
    // A star-shaped ring: simple, often concave, sometimes with collinear runs.
    std::uniform_int_distribution<int> radius(1, 6);
    for (int i = 0; i < n; ++i) {
      const double t = 6.283185307179586 * i / n;
      const int r = radius(rng);
      v.push_back({static_cast<int32_t>(std::lround(10 + r * std::cos(t))),
                   static_cast<int32_t>(std::lround(10 + r * std::sin(t)))});
    }
  } else {
    for (int i = 0; i < n; ++i) v.push_back({coord(rng), coord(rng)});
  }
  return v;
}

TEST(EarClippingReference, random_rings_give_the_same_triangles_and_failures_as_the_plain_scan) {
  std::mt19937 rng(20261212);
  int failures = 0, concave = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::vector<Vertex> ring = random_ring(rng);
    bool failed = false;
    size_t triangles = 0;
    ASSERT_TRUE(same_as_reference(ring, failed, triangles)) << "round " << round;
    failures += failed;
    concave += triangles > 1;
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(failures, 100);
  EXPECT_GT(concave, 1000);
}

// Long rings, so that the point index is many levels deep: star-shaped rings
// with ragged radii (simple, deeply concave) and random walks on a small grid
// (crossings, repeated points, collinear runs).
std::vector<Vertex> random_long_ring(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(20, 160), kind(0, 2), step(-2, 2), radius(20, 400);
  std::vector<Vertex> v;
  const int n = count(rng);
  if (kind(rng) == 0) {
    Vertex p{0, 0};
    for (int i = 0; i < n; ++i) {
      v.push_back(p);
      p.x = std::clamp(p.x + step(rng), -8, 8);
      p.y = std::clamp(p.y + step(rng), -8, 8);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const double t = 6.283185307179586 * i / n;
      const int r = radius(rng);
      v.push_back(
          {static_cast<int32_t>(std::lround(r * std::cos(t))), static_cast<int32_t>(std::lround(r * std::sin(t)))});
    }
  }
  return v;
}

// The ring stretched by a whole factor to start at `lo` and span at most
// `span` on each axis, with two points added at the far ends so that it spans
// exactly that much: the predicates must stay exact at every width.
std::vector<Vertex> stretched(std::vector<Vertex> v, int64_t lo, int64_t span) {
  int32_t x0 = v[0].x, y0 = v[0].y, x1 = x0, y1 = y0;
  for (const Vertex& p : v) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const int64_t k = span / std::max<int64_t>({1, x1 - x0, y1 - y0});
  for (Vertex& p : v) p = {static_cast<int32_t>(lo + (p.x - x0) * k), static_cast<int32_t>(lo + (p.y - y0) * k)};
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2),
           Vertex{static_cast<int32_t>(lo + span), static_cast<int32_t>(lo)});
  v.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(lo + span)});
  return v;
}

TEST(EarClippingReference, long_rings_give_the_same_triangles_and_failures_as_the_plain_scan) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  // As they come; as wide as the 64-bit predicates take (2^31 - 1); over the
  // whole 32-bit range.
  const std::vector<std::pair<int64_t, int64_t>> widths = {{0, 0}, {-1000, kMax}, {kMin, kMax - kMin}};
  std::mt19937 rng(77);
  int failures = 0, complete = 0;
  for (int round = 0; round < 300; ++round) {
    const auto [lo, span] = widths[static_cast<size_t>(round) % widths.size()];
    std::vector<Vertex> ring = random_long_ring(rng);
    if (span > 0) ring = stretched(std::move(ring), lo, span);
    bool failed = false;
    size_t triangles = 0;
    ASSERT_TRUE(same_as_reference(ring, failed, triangles)) << "round " << round;
    failures += failed;
    complete += !failed;
  }
  EXPECT_GT(failures, 20);
  EXPECT_GT(complete, 100);
}

// n points: a walk in steps of up to 3 on the grid within +-reach (crossings,
// repeated points, collinear runs), or a star whose radii `radius` draws
// (simple).
std::vector<Vertex> walk_or_star(std::mt19937& rng, int n, bool walk, int reach,
                                 std::uniform_int_distribution<int>& radius) {
  std::uniform_int_distribution<int> step(-3, 3);
  std::vector<Vertex> ring;
  Vertex p{0, 0};
  for (int i = 0; i < n; ++i) {
    if (walk) {
      ring.push_back(p);
      p = {std::clamp(p.x + step(rng), -reach, reach), std::clamp(p.y + step(rng), -reach, reach)};
    } else {
      const double t = 6.283185307179586 * i / n;
      const int r = radius(rng);
      ring.push_back(
          {static_cast<int32_t>(std::lround(r * std::cos(t))), static_cast<int32_t>(std::lround(r * std::sin(t)))});
    }
  }
  return ring;
}

// Rings of hundreds of points, so that the point index is several levels
// deep and equal points sit in different parts of it.
TEST(EarClippingReference, rings_of_hundreds_of_points_give_the_same_triangles_as_the_plain_scan) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> count(300, 700), radius(200, 4000);
  for (int round = 0; round < 40; ++round) {
    const std::vector<Vertex> ring = walk_or_star(rng, count(rng), round % 2 == 0, 12, radius);
    bool failed = false;
    size_t triangles = 0;
    ASSERT_TRUE(same_as_reference(ring, failed, triangles)) << "round " << round;
    if (round % 2 == 1) {
      EXPECT_FALSE(failed) << "a star-shaped ring is simple, round " << round;
    }
  }
}

// Rings of over a thousand points, whose point index has small leaves and
// many levels: ragged stars, and walks on a small grid that cross
// themselves, repeat points and fail.
TEST(EarClippingReference, rings_of_over_a_thousand_points_give_the_same_triangles_as_the_plain_scan) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> count(1025, 1600), radius(2000, 40000);
  int failures = 0;
  for (int round = 0; round < 10; ++round) {
    const std::vector<Vertex> ring = walk_or_star(rng, count(rng), round % 2 == 0, 30, radius);
    bool failed = false;
    size_t triangles = 0;
    ASSERT_TRUE(same_as_reference(ring, failed, triangles)) << "round " << round;
    if (round % 2 == 1) {
      EXPECT_FALSE(failed) << "a star-shaped ring is simple, round " << round;
      EXPECT_EQ(triangles, ring.size() - 2) << "round " << round;
    }
    failures += failed;
  }
  EXPECT_GT(failures, 0);
}

// A concave polygon's pieces are clipped straight into place, through a path
// of their own: the same triangles as the plain scan, each a convex piece
// with its own box, on short, long and wide random rings.
TEST(EarClippingReference, concave_polygons_hold_the_plain_scans_triangles_as_their_pieces) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  std::mt19937 rng(31);
  int concave = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<Vertex> ring = round % 3 == 0 ? random_long_ring(rng) : random_ring(rng);
    if (round % 5 == 4) ring = stretched(std::move(ring), kMin, kMax - kMin);
    bool failed = false;
    const Tri expected = reference(ring, failed);
    testing::internal::CaptureStderr();
    const Polygon p = Polygon::make(ring);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.vertices(), ring) << "round " << round;
    if (!p.polygon_type().is_concave()) continue;
    ++concave;
    Tri got;
    for (const Polygon& piece : p.polygon_type().pieces) {
      got.push_back(piece.vertices());
      EXPECT_TRUE(piece.polygon_type().is_convex()) << "round " << round;
      EXPECT_EQ(piece.aabb(), aabb_of(piece.vertices())) << "round " << round;
    }
    ASSERT_EQ(got, expected) << "round " << round << ", ring of " << ring.size();
  }
  EXPECT_GT(concave, 500);
}

}  // namespace
}  // namespace vemra
