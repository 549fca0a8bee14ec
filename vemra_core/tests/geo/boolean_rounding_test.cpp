// Overlays of slanted edges, whose crossing points the library rounds to the
// grid: the results must still be rings that neither cross themselves nor
// each other, covering the input's region but for slivers along the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/clipper_bridge.hpp"
#include "support/contour_sampling.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;
using Point = ClipperLib::IntPoint;
using Paths = std::vector<ClipperLib::Path>;

int turn(const Point& a, const Point& b, const Point& c) {
  const __int128 v = static_cast<__int128>(b.X - a.X) * (c.Y - a.Y) - static_cast<__int128>(b.Y - a.Y) * (c.X - a.X);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool within_box(const Point& a, const Point& b, const Point& q) {
  return std::min(a.X, b.X) <= q.X && q.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= q.Y &&
         q.Y <= std::max(a.Y, b.Y);
}

bool meet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const int d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && within_box(a, b, c)) || (d2 == 0 && within_box(a, b, d)) || (d3 == 0 && within_box(c, d, a)) ||
         (d4 == 0 && within_box(c, d, b));
}

// Edge by edge, every pair: no ring meets itself but where neighbouring
// edges share their end, and no two rings' edges cross inside both.
::testing::AssertionResult rings_do_not_cross(const Paths& rings) {
  for (size_t r = 0; r < rings.size(); ++r) {
    const ClipperLib::Path& p = rings[r];
    const size_t n = p.size();
    if (n < 3) return ::testing::AssertionFailure() << "ring " << r << " of " << n << " points";
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;
        if (meet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]))
          return ::testing::AssertionFailure() << "ring " << r << " meets itself at edges " << i << " and " << j;
      }
    for (size_t t = r + 1; t < rings.size(); ++t) {
      const ClipperLib::Path& q = rings[t];
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < q.size(); ++j) {
          const Point &a = p[i], &b = p[(i + 1) % n], &c = q[j], &d = q[(j + 1) % q.size()];
          if (turn(a, b, c) * turn(a, b, d) < 0 && turn(c, d, a) * turn(c, d, b) < 0)
            return ::testing::AssertionFailure() << "rings " << r << " and " << t << " cross";
        }
    }
  }
  return ::testing::AssertionSuccess();
}

using test::near_an_edge;
using test::winding_at;

// At points off the grid and more than 1.5 DBU from every edge (rounding
// moves edges by less), `got` winds 1 where the rule's result lies under the
// non-zero rule and 0 elsewhere.
::testing::AssertionResult covers_the_result(const Paths& got, const Paths& subject, const Paths& clip,
                                             BooleanRule rule) {
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const ClipperLib::Path& p : subject)
    for (const Point& q : p)
      x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y), x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
  const ClipperLib::cInt step = std::max<ClipperLib::cInt>(1, (x1 - x0) / 60);
  size_t tried = 0;
  for (ClipperLib::cInt xi = x0; xi < x1; xi += step)
    for (ClipperLib::cInt yi = y0; yi < y1; yi += step) {
      const double x = static_cast<double>(xi) + 0.37, y = static_cast<double>(yi) + 0.61;
      if (near_an_edge(got, x, y, 1.5) || near_an_edge(subject, x, y, 1.5) || near_an_edge(clip, x, y, 1.5)) continue;
      ++tried;
      const bool in_s = winding_at(subject, x, y) != 0, in_c = winding_at(clip, x, y) != 0;
      const bool want = rule == BooleanRule::SubjectUnion ? in_s
                        : rule == BooleanRule::Difference ? in_s && !in_c
                                                          : in_s && in_c;
      const int w = winding_at(got, x, y);
      if (w != (want ? 1 : 0))
        return ::testing::AssertionFailure() << "winding " << w << " at (" << x << ", " << y << ")";
    }
  if (tried < 100) return ::testing::AssertionFailure() << "only " << tried << " points tried";
  return ::testing::AssertionSuccess();
}

Paths paths_of(const std::vector<ContourInt>& contours) {
  Paths out;
  for (const ContourInt& c : contours) out.push_back(cb::to_int_path(c));
  return out;
}

Paths paths_of(const std::vector<Polygon>& polygons) {
  Paths out;
  for (const Polygon& p : polygons)
    out.push_back(cb::to_int_path(std::vector<Vertex>(p.vertices().begin(), p.vertices().end())));
  return out;
}

// Two triangles each, reduced from random soups: the library took a corner
// or an edge less than a unit across another edge for touching it, and
// returned rings that cross.
struct Fixture {
  const char* what;
  std::vector<ContourInt> contours;
};
const Fixture kFixtures[] = {
    {"a corner 0.4 DBU inside a long edge: the two triangles came back crossing each other",
     {{{193, 202}, {239, 195}, {214, 187}}, {{145, 166}, {106, 48}, {248, 298}}}},
    {"crossings rounded apart by one unit: one ring crossing itself",
     {{{93, 255}, {288, 281}, {3, 145}}, {{61, 8}, {174, 227}, {120, 91}}}},
    {"an edge 0.2 DBU beside a long one: a ring crossing itself that ear clipping cannot triangulate",
     {{{250, 269}, {174, 293}, {20, 204}}, {{120, 262}, {158, 284}, {108, 117}}}},
};

TEST(RoundedCrossings, unions_of_triangles_the_library_misreads_are_simple_rings_covering_the_input) {
  for (const Fixture& f : kFixtures) {
    testing::internal::CaptureStderr();
    const std::vector<Polygon> united = run_int(f.contours, {}, BooleanRule::SubjectUnion);
    // The layer compaction's way in: its polygons are made the same way.
    Boundary boundary;
    for (const ContourInt& c : f.contours) boundary.push(Shape(Polygon::make(c)));
    boundary.compact();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "") << f.what;

    const Paths got = paths_of(united);
    EXPECT_TRUE(rings_do_not_cross(got)) << f.what;
    EXPECT_FALSE(cb::loops_cross(got)) << f.what;
    EXPECT_TRUE(covers_the_result(got, paths_of(f.contours), {}, BooleanRule::SubjectUnion)) << f.what;

    std::vector<Polygon> compacted;
    for (const Shape& s : boundary.shapes) compacted.push_back(s.to_polygon());
    EXPECT_TRUE(rings_do_not_cross(paths_of(compacted))) << f.what;
  }
}

// Random triangles, quadrilaterals and five- and seven-pointed stars (which
// cross themselves), either way round, in a small square: many crossings
// off the grid, a few of them close to a vertex.
std::vector<ContourInt> soup(uint64_t seed, int count, int span) {
  test::Lcg rng(seed);
  auto below = [&](int bound) { return static_cast<int32_t>(rng.below(static_cast<uint64_t>(bound))); };
  std::vector<ContourInt> out;
  for (int n = 0; n < count; ++n) {
    ContourInt c;
    const int kind = below(3);
    if (kind < 2) {
      for (int k = 0; k < 3 + kind; ++k) c.push_back({below(span), below(span)});
    } else {
      const int points = 5 + 2 * below(2), skip = points == 5 ? 2 : 3;
      const double cx = below(span), cy = below(span), radius = 20 + below(span / 3), phase = below(1000) / 1000.0;
      for (int k = 0; k < points; ++k) {
        const double a = phase + 2 * 3.141592653589793 * ((k * skip) % points) / points;
        c.push_back({static_cast<int32_t>(std::lround(cx + radius * std::cos(a))),
                     static_cast<int32_t>(std::lround(cy + radius * std::sin(a)))});
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

TEST(RoundedCrossings, overlays_of_random_slanted_soups_are_simple_rings_covering_their_result) {
  // Before the snap-rounded second run about one union in fifteen here came
  // back with rings that cross.
  struct Case {
    int count, span;
    uint64_t seeds;
  };
  const Case cases[] = {{2, 300, 300}, {12, 300, 150}, {30, 100, 12}};
  for (const Case& c : cases)
    for (uint64_t seed = 1; seed <= c.seeds; ++seed) {
      const std::vector<ContourInt> subject = soup(seed, c.count, c.span);
      const std::vector<ContourInt> clip = soup(seed + 5000, std::max(1, c.count / 3), c.span);
      for (BooleanRule rule : {BooleanRule::SubjectUnion, BooleanRule::Difference, BooleanRule::Intersection}) {
        const Paths got =
            paths_of(run_int(subject, rule == BooleanRule::SubjectUnion ? std::vector<ContourInt>{} : clip, rule));
        const std::string what = std::to_string(c.count) + " contours, seed " + std::to_string(seed) + ", rule " +
                                 std::to_string(static_cast<int>(rule));
        EXPECT_TRUE(rings_do_not_cross(got)) << what;
        if (seed % 10 == 0) {
          EXPECT_TRUE(covers_the_result(got, paths_of(subject),
                                        rule == BooleanRule::SubjectUnion ? Paths{} : paths_of(clip), rule))
              << what;
        }
      }
    }
}

// The straightforward twin of loops_cross: every pair of edges, and at each
// point where two rings meet, whether one passes from one side of the other
// to the other (ways out along the other's taken as a shared stretch).
bool loops_cross_by_pairs(const Paths& loops) {
  if (!rings_do_not_cross(loops)) return true;
  auto away = [](const ClipperLib::Path& p, size_t i, const Point& q) { return Point{p[i].X - q.X, p[i].Y - q.Y}; };
  // The two ways out of ring p at q (q on its edge i).
  auto ways = [&](const ClipperLib::Path& p, size_t i, const Point& q) {
    const size_t n = p.size();
    const size_t from = p[i] == q ? (i + n - 1) % n : i;
    const size_t to = p[(i + 1) % n] == q ? (i + 2) % n : (i + 1) % n;
    return std::pair{away(p, from, q), away(p, to, q)};
  };
  auto angle = [](const Point& v) { return std::atan2(static_cast<double>(v.Y), static_cast<double>(v.X)); };
  auto same_way = [](const Point& u, const Point& v) { return u.X * v.Y == u.Y * v.X && u.X * v.X + u.Y * v.Y > 0; };
  for (size_t r = 0; r < loops.size(); ++r)
    for (size_t t = r + 1; t < loops.size(); ++t) {
      const ClipperLib::Path &p = loops[r], &s = loops[t];
      for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < s.size(); ++j) {
          const Point &a = p[i], &b = p[(i + 1) % p.size()], &c = s[j], &d = s[(j + 1) % s.size()];
          for (const Point& q : {a, b, c, d}) {
            if (turn(a, b, q) != 0 || !within_box(a, b, q) || turn(c, d, q) != 0 || !within_box(c, d, q)) continue;
            const auto [r1, r2] = ways(p, i, q);
            const auto [s1, s2] = ways(s, j, q);
            const double from = angle(r1);
            const Point end = r2;
            if (same_way(s1, r1) || same_way(s1, r2) || same_way(s2, r1) || same_way(s2, r2)) continue;
            // s1 and s2 on either side of the turn from r1 counter-clockwise to r2.
            auto inside = [&](const Point& v) {
              auto rel = [&](const Point& u) {
                double x = angle(u) - from;
                while (x <= 0) x += 2 * 3.141592653589793;
                return x;
              };
              return rel(v) < rel(end);
            };
            if (inside(s1) != inside(s2)) return true;
          }
        }
    }
  return false;
}

TEST(RoundedCrossings, loops_cross_answers_as_its_pairwise_twin_on_the_library_plain_results) {
  // Plain runs of the library over slanted soups: some results cross, most
  // do not, many touch.
  size_t crossing = 0, runs = 0;
  // Besides the soup alone: long slanted slivers across it, edges far longer
  // than the rest that the check's grid enters along their segments (one, or
  // two that cross each other and the soup); and a second copy of the soup
  // so far away that the grid would need too many rows, which the check
  // takes by its sweep instead.
  enum Extra { kNone, kSliver, kCrossingSlivers, kFarCopy };
  for (int count : {2, 6, 20})
    for (Extra extra : {kNone, kSliver, kCrossingSlivers, kFarCopy})
      for (uint64_t seed = 1; seed <= 200; ++seed) {
        Paths input = paths_of(soup(seed * 7 + static_cast<uint64_t>(count), count, 200));
        if (extra == kSliver || extra == kCrossingSlivers)
          input.push_back({{-20000, -20000}, {20000, 20003}, {-20000, -19996}});
        if (extra == kCrossingSlivers) input.push_back({{-17000, 21000}, {19000, -23001}, {-17003, 21004}});
        if (extra == kFarCopy) {
          const size_t n = input.size();
          for (size_t k = 0; k < n; ++k) {
            ClipperLib::Path far = input[k];
            for (Point& q : far) q.Y += ClipperLib::cInt{1} << 40;
            input.push_back(std::move(far));
          }
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(input, ClipperLib::ptSubject, true);
        ClipperLib::Paths raw;
        clipper.Execute(ClipperLib::ctUnion, raw, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        Paths loops;
        cb::flatten_paths(std::move(raw), loops);
        const bool fast = cb::loops_cross(loops);
        EXPECT_EQ(fast, loops_cross_by_pairs(loops)) << count << " contours, seed " << seed << ", extra " << extra;
        crossing += fast;
        ++runs;
      }
  EXPECT_GT(crossing, 10u);
  EXPECT_LT(crossing, runs / 2);
}

}  // namespace
}  // namespace vemra
