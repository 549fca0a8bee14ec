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
  // takes by its sweep instead; and the soup drawn 64 times as tall, its
  // edges running mostly up and down, which the grid's cells follow.
  enum Extra { kNone, kSliver, kCrossingSlivers, kFarCopy, kTall };
  for (int count : {2, 6, 20})
    for (Extra extra : {kNone, kSliver, kCrossingSlivers, kFarCopy, kTall})
      for (uint64_t seed = 1; seed <= 200; ++seed) {
        Paths input = paths_of(soup(seed * 7 + static_cast<uint64_t>(count), count, 200));
        if (extra == kSliver || extra == kCrossingSlivers)
          input.push_back({{-20000, -20000}, {20000, 20003}, {-20000, -19996}});
        if (extra == kCrossingSlivers) input.push_back({{-17000, 21000}, {19000, -23001}, {-17003, 21004}});
        if (extra == kTall)
          for (ClipperLib::Path& p : input)
            for (Point& q : p) q.Y *= 64;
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

TEST(RoundedCrossings, the_cheaper_nesting_lists_loops_that_do_not_cross_as_flatten_paths_does) {
  // Rings of many points, as drawn for photonic layouts, overlapping in
  // clusters: results of thousands of slanted edges, where the cheaper
  // nesting sorts its edges linearly; and the small soups, where it does not.
  size_t large = 0, crossing = 0;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    test::Lcg rng(seed);
    Paths input;
    if (seed % 4 == 0) {
      input = paths_of(soup(seed, 12, 200));
    } else {
      const int rings = 2 + static_cast<int>(rng.below(10));
      for (int r = 0; r < rings; ++r) {
        const double cx = static_cast<double>(rng.below(1500)), cy = static_cast<double>(rng.below(1500));
        const double outer = 300 + static_cast<double>(rng.below(500)), inner = outer * 0.6;
        const int points = 300 + static_cast<int>(rng.below(900));
        ClipperLib::Path ring;
        for (int k = 0; k <= points; ++k) {
          const double a = 2 * 3.141592653589793 * k / points;
          ring.emplace_back(std::llround(cx + outer * std::cos(a)), std::llround(cy + outer * std::sin(a)));
        }
        for (int k = points; k >= 0; --k) {
          const double a = 2 * 3.141592653589793 * k / points;
          ring.emplace_back(std::llround(cx + inner * std::cos(a)), std::llround(cy + inner * std::sin(a)));
        }
        if (rng.below(3) == 0) std::reverse(ring.begin(), ring.end());
        input.push_back(std::move(ring));
      }
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(input, ClipperLib::ptSubject, true);
    ClipperLib::Paths raw;
    clipper.Execute(ClipperLib::ctUnion, raw, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    Paths plain, cheaper;
    cb::flatten_paths(raw, plain);
    cb::flatten_paths_uncrossed(raw, cheaper);
    size_t edges = 0;
    for (const ClipperLib::Path& p : plain) edges += p.size();
    large += edges >= 2048;
    if (cb::loops_cross(plain)) {
      ++crossing;
      continue;
    }
    EXPECT_EQ(cheaper, plain) << "seed " << seed;
  }
  EXPECT_GT(large, 40u);
  EXPECT_LT(crossing, 60u);
}

// ---- a group's rounding depends on its own contours only ----------------

using Loops = std::vector<std::vector<Vertex>>;

Loops loops_of(const std::vector<Polygon>& polygons) {
  Loops out;
  for (const Polygon& p : polygons) out.emplace_back(p.vertices().begin(), p.vertices().end());
  return out;
}

std::vector<ContourF64> as_f64(const std::vector<ContourInt>& contours) {
  std::vector<ContourF64> out;
  for (const ContourInt& c : contours) {
    ContourF64& f = out.emplace_back();
    for (const Vertex& v : c) f.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
  }
  return out;
}

// The same loops in the same order, each from the same start point; else
// where they first differ.
template <class V>
::testing::AssertionResult same_loops(const std::vector<std::vector<V>>& got, const std::vector<std::vector<V>>& want) {
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i]) {
      auto text = [](const std::vector<V>& loop) {
        std::string t;
        for (const V& v : loop) t += " (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
        return t;
      };
      return ::testing::AssertionFailure()
             << "loop " << i << " is" << text(got[i]) << " where" << text(want[i]) << " was wanted";
    }
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " loops where " << want.size() << " were wanted";
  return ::testing::AssertionSuccess();
}

// Each loop started at its least point, the loops sorted: what is left
// when the listing's order and start points are set aside.
Loops canonical(Loops loops) {
  auto less = [](const Vertex& u, const Vertex& w) { return u.x != w.x ? u.x < w.x : u.y < w.y; };
  for (std::vector<Vertex>& loop : loops)
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end(), less), loop.end());
  std::sort(loops.begin(), loops.end(), [&](const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less);
  });
  return loops;
}

TEST(GroupRounding, contours_far_away_leave_a_group_rounded_crossings_as_they_are) {
  // Two slanted contours whose crossings the library rounds; alone, with a
  // slanted contour 7 DBU to their left (it moved (79, 10) to (79, 9)), and
  // with a sliver triangle far to their right, at every height (it turned
  // the run's sweep axis and moved crossings); also among enough far
  // triangles that the overlay runs them in batches.
  const std::vector<ContourInt> near_a = {{{60, 40}, {55, 28}, {47, 23}, {85, 0}},
                                          {{85, 16}, {82, 1}, {68, 40}, {66, 14}, {87, 23}}};
  const std::vector<ContourInt> near_b = {{{104, 37}, {111, 9}, {123, 6}}, {{104, 14}, {130, 25}, {105, 34}}};
  struct Case {
    const char* what;
    const std::vector<ContourInt>* group;
    int32_t x0, x1;  // the group's span
    std::vector<ContourInt> far;
  };
  std::vector<Case> cases = {{"a slanted contour 7 DBU away", &near_a, 47, 87, {{{5, 0}, {40, 9}, {39, 1}, {1, 19}}}}};
  for (int32_t y = -5; y < 45; y += 7)
    cases.push_back({"a sliver far right", &near_b, 104, 130, {{{1000, y}, {1010, y}, {1005, y + 1}}}});
  std::vector<ContourInt> many;
  for (int32_t k = 0; k < 700; ++k) many.push_back({{1000 + 40 * k, k % 13}, {1030 + 40 * k, 3}, {1010 + 40 * k, 20}});
  cases.push_back({"700 slanted triangles far right", &near_b, 104, 130, many});
  cases.push_back({"700 slanted triangles far right", &near_a, 47, 87, many});

  for (const Case& c : cases) {
    const Loops alone = loops_of(run_int(*c.group, {}, BooleanRule::SubjectUnion));
    std::vector<ContourF64> alone_f64;
    for (const PolygonF64& p : run_f64(as_f64(*c.group), {}, BooleanRule::SubjectUnion))
      alone_f64.push_back(p.vertices());
    // Either side of the group in the input's order.
    for (bool far_first : {false, true}) {
      std::vector<ContourInt> input = far_first ? c.far : *c.group;
      const std::vector<ContourInt>& rest = far_first ? *c.group : c.far;
      input.insert(input.end(), rest.begin(), rest.end());
      Loops near;
      for (const Polygon& p : run_int(input, {}, BooleanRule::SubjectUnion))
        if (p.aabb().min.x >= c.x0 && p.aabb().max.x <= c.x1)
          near.emplace_back(p.vertices().begin(), p.vertices().end());
      EXPECT_TRUE(same_loops(near, alone)) << c.what << ", far first " << far_first;

      std::vector<ContourF64> near_f64;
      for (const PolygonF64& p : run_f64(as_f64(input), {}, BooleanRule::SubjectUnion))
        if (p.aabb().min.x >= c.x0 && p.aabb().max.x <= c.x1) near_f64.push_back(p.vertices());
      EXPECT_TRUE(same_loops(near_f64, alone_f64)) << c.what << ", far first " << far_first;
    }
  }
}

// A slanted group around (x, 0): contours each holding that point (their
// boxes overlap, so the overlay takes them as one group).
std::vector<ContourInt> slanted_group(test::Lcg& rng, int32_t x, int count) {
  std::vector<ContourInt> out;
  for (int n = 0; n < count; ++n) {
    const int points = 3 + static_cast<int>(rng.below(4));
    const double phase = static_cast<double>(rng.below(1000)) / 159.0;
    ContourInt c;
    for (int k = 0; k < points; ++k) {
      const double a = phase + 2 * 3.141592653589793 * k / points, r = 6.0 + static_cast<double>(rng.below(40));
      c.push_back(
          {x + static_cast<int32_t>(std::lround(r * std::cos(a))), static_cast<int32_t>(std::lround(r * std::sin(a)))});
    }
    out.push_back(std::move(c));
  }
  return out;
}

// A group whose edges cross only on the grid: boxes or octagons around (x, 0).
std::vector<ContourInt> grid_group(test::Lcg& rng, int32_t x, int count) {
  std::vector<ContourInt> out;
  for (int n = 0; n < count; ++n) {
    const auto a = static_cast<int32_t>(2 + rng.below(30)), b = static_cast<int32_t>(1 + rng.below(10));
    if (rng.below(2) == 0) {
      out.push_back({{x - a, -b}, {x + b, -b}, {x + b, a}, {x - a, a}});
    } else {
      out.push_back({{x - b, -a - b},
                     {x + b, -a - b},
                     {x + a + b, -b},
                     {x + a + b, b},
                     {x + b, a + b},
                     {x - b, a + b},
                     {x - a - b, b},
                     {x - a - b, -b}});
    }
  }
  return out;
}

TEST(GroupRounding, overlays_of_separate_groups_list_each_group_as_it_comes_alone) {
  // Groups in a row 200 DBU apart, listed to the overlay in a shuffled
  // order; few groups run in one batch, many in several. All slanted: the
  // whole is each group's result alone, by the groups' left edges. Some on
  // the grid: those run together, and still every group's loops are the
  // ones it gives alone, the slanted ones each in one stretch.
  struct Mix {
    int groups, per_group;
    bool some_on_grid;
    uint64_t seeds;
  };
  const Mix mixes[] = {{4, 3, false, 40}, {90, 5, false, 3}, {6, 3, true, 40}, {90, 5, true, 3}};
  for (const Mix& mix : mixes)
    for (uint64_t seed = 1; seed <= mix.seeds; ++seed) {
      test::Lcg rng(seed * 31 + static_cast<uint64_t>(mix.groups));
      std::vector<std::vector<ContourInt>> subject(static_cast<size_t>(mix.groups)), clip(subject.size());
      std::vector<bool> on_grid(subject.size());
      for (size_t g = 0; g < subject.size(); ++g) {
        on_grid[g] = mix.some_on_grid && rng.below(3) == 0;
        const auto x = static_cast<int32_t>(g * 200);
        subject[g] = on_grid[g] ? grid_group(rng, x, mix.per_group) : slanted_group(rng, x, mix.per_group);
        clip[g] = on_grid[g] ? grid_group(rng, x, 1 + mix.per_group / 2) : slanted_group(rng, x, 1 + mix.per_group / 2);
      }
      std::vector<size_t> order(subject.size());
      for (size_t g = 0; g < order.size(); ++g) order[g] = g;
      for (size_t g = order.size(); g > 1; --g) std::swap(order[g - 1], order[rng.below(g)]);
      std::vector<ContourInt> all_subject, all_clip;
      for (size_t g : order) {
        all_subject.insert(all_subject.end(), subject[g].begin(), subject[g].end());
        all_clip.insert(all_clip.end(), clip[g].begin(), clip[g].end());
      }
      for (BooleanRule rule : {BooleanRule::SubjectUnion, BooleanRule::Difference, BooleanRule::Intersection}) {
        const std::string what = std::to_string(mix.groups) + " groups, seed " + std::to_string(seed) + ", rule " +
                                 std::to_string(static_cast<int>(rule));
        const Loops whole = loops_of(run_int(all_subject, all_clip, rule));
        Loops each;
        std::vector<Loops> alone(subject.size());
        for (size_t g = 0; g < subject.size(); ++g) {
          alone[g] = loops_of(run_int(subject[g], clip[g], rule));
          each.insert(each.end(), alone[g].begin(), alone[g].end());
        }
        if (!mix.some_on_grid) {
          EXPECT_TRUE(same_loops(whole, each)) << what;
        } else {
          // The groups on the grid run together: their loops may start
          // elsewhere.
          EXPECT_TRUE(same_loops(canonical(whole), canonical(each))) << what;
          for (size_t g = 0; g < subject.size(); ++g) {
            if (on_grid[g] || alone[g].empty()) continue;
            EXPECT_NE(std::search(whole.begin(), whole.end(), alone[g].begin(), alone[g].end()), whole.end())
                << what << ", group " << g;
          }
        }
        EXPECT_FALSE(whole.empty()) << what;
        if (mix.some_on_grid) continue;
        // The float overlay likewise.
        std::vector<ContourF64> whole_f64, each_f64;
        for (const PolygonF64& p : run_f64(as_f64(all_subject), as_f64(all_clip), rule))
          whole_f64.push_back(p.vertices());
        for (size_t g = 0; g < subject.size(); ++g)
          for (const PolygonF64& p : run_f64(as_f64(subject[g]), as_f64(clip[g]), rule))
            each_f64.push_back(p.vertices());
        EXPECT_TRUE(same_loops(whole_f64, each_f64)) << what;
      }
    }
}

}  // namespace
}  // namespace vemra
