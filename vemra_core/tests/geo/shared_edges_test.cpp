// Pieces of one region meeting along a stretch of edge: the overlay library
// sometimes lists them apart, and the overlay must join them.
#include "geo/shared_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/union_find.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;
using Paths = std::vector<ClipperLib::Path>;

ContourInt rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::string text(const std::vector<Polygon>& polygons) {
  std::ostringstream s;
  for (const Polygon& p : polygons) {
    s << "\n ";
    for (const Vertex& v : p.vertices()) s << " (" << v.x << "," << v.y << ")";
  }
  return s.str();
}

// Whether two edges of the rings (of one ring or two) lie on one line and
// overlap in a stretch of positive length, edge by edge: the twin of
// shared_edge_pairs.
std::vector<std::pair<uint32_t, uint32_t>> shared_pairs_by_pairs(const Paths& loops) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  struct Edge {
    ClipperLib::IntPoint a, b;
    uint32_t loop;
  };
  std::vector<Edge> edges;
  for (uint32_t k = 0; k < loops.size(); ++k)
    for (size_t i = 0; i < loops[k].size(); ++i) edges.push_back({loops[k][i], loops[k][(i + 1) % loops[k].size()], k});
  auto cross = [](const ClipperLib::IntPoint& o, const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& q) {
    return static_cast<__int128>(p.X - o.X) * (q.Y - o.Y) - static_cast<__int128>(p.Y - o.Y) * (q.X - o.X);
  };
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const Edge &e = edges[i], &f = edges[j];
      if (e.a == e.b || f.a == f.b || cross(e.a, e.b, f.a) != 0 || cross(e.a, e.b, f.b) != 0) continue;
      // On one line: compare positions along it.
      auto along = [&](const ClipperLib::IntPoint& p) {
        return static_cast<__int128>(p.X - e.a.X) * (e.b.X - e.a.X) +
               static_cast<__int128>(p.Y - e.a.Y) * (e.b.Y - e.a.Y);
      };
      const __int128 e0 = 0, e1 = along(e.b), f0 = std::min(along(f.a), along(f.b)),
                     f1 = std::max(along(f.a), along(f.b));
      if (std::max(e0, f0) < std::min(e1, f1)) out.emplace_back(std::min(e.loop, f.loop), std::max(e.loop, f.loop));
    }
  return out;
}

// Loops grouped by the pairs: the smallest member of each loop's group.
std::vector<uint32_t> groups_of(size_t count, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  UnionFind groups(count);
  for (const auto& [i, j] : pairs) groups.unite(i, j);
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < count; ++k) out.push_back(groups.find(k));
  return out;
}

Paths paths_of(const std::vector<Polygon>& polygons) {
  Paths out;
  for (const Polygon& p : polygons) {
    ClipperLib::Path q;
    for (const Vertex& v : p.vertices()) q.emplace_back(v.x, v.y);
    out.push_back(std::move(q));
  }
  return out;
}

TEST(SharedEdges, pieces_on_an_edge_that_other_pieces_cross_come_back_as_one_region) {
  struct Case {
    const char* what;
    std::vector<ContourInt> contours;
  };
  const Case cases[] = {
      {"tab on a long edge, a box across it elsewhere", {rect(0, 0, 33, 15), rect(20, 15, 29, 17), rect(2, 12, 8, 20)}},
      {"box on the top edge, an L across the right end",
       {rect(0, 0, 33, 15), rect(26, 15, 29, 30), {{18, 9}, {34, 9}, {34, 11}, {20, 11}, {20, 25}, {18, 25}}}},
  };
  for (const Case& c : cases) {
    const std::vector<Polygon> got = run_int(c.contours, {}, BooleanRule::SubjectUnion);
    EXPECT_EQ(got.size(), 1u) << c.what << text(got);
    std::vector<PolygonF64> floats;
    for (const ContourInt& contour : c.contours) {
      std::vector<Vector2> v;
      for (const Vertex& q : contour) v.push_back({q.x * 0.001, q.y * 0.001});
      floats.push_back(PolygonF64::make(std::move(v)));
    }
    const auto united = union_f64(floats);
    ASSERT_TRUE(united.ok());
    EXPECT_EQ(united.value().size(), 1u) << c.what << ", in floating point";
  }
  // The first fixture shows the library's fault: alone, it lists the tab
  // apart from the piece it sits on.
  ClipperLib::Clipper clipper;
  clipper.AddPaths({cb::to_int_path(cases[0].contours[0]), cb::to_int_path(cases[0].contours[1]),
                    cb::to_int_path(cases[0].contours[2])},
                   ClipperLib::ptSubject, true);
  ClipperLib::Paths raw;
  clipper.Execute(ClipperLib::ctUnion, raw, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  EXPECT_EQ(raw.size(), 2u);
}

// Random loops on a coarse grid, axis-parallel and slanted, turning either
// way, so that many share stretches of edge and some run along themselves;
// over a wider span, some lie apart.
Paths random_loops(test::Lcg& rng, size_t count, uint64_t span) {
  Paths out;
  for (size_t n = 0; n < count; ++n) {
    const auto x = static_cast<ClipperLib::cInt>(rng.below(span)), y = static_cast<ClipperLib::cInt>(rng.below(span));
    const auto w = static_cast<ClipperLib::cInt>(1 + rng.below(4)), h = static_cast<ClipperLib::cInt>(1 + rng.below(4));
    ClipperLib::Path p;
    switch (rng.below(3)) {
      case 0:
        p = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        break;
      case 1:
        p = {{x, y}, {x + 2 * w, y + h}, {x, y + 2 * h}};
        break;
      default:
        p = {{x, y}, {x + w, y}, {x + w, y + w}, {x + 2 * w, y + 2 * w}, {x, y + 2 * w}};
        break;
    }
    if (rng.below(2) == 0) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  }
  return out;
}

// Parallelograms and triangles with slanted sides on a few directions (one
// of them given twice, unreduced), on a coarse grid: many slanted edges lie
// on one line and share stretches, many more lie on parallel lines apart.
Paths slanted_strips(test::Lcg& rng, size_t count, uint64_t span) {
  static constexpr ClipperLib::cInt kDirections[][2] = {{3, 1}, {6, 2}, {5, 2}, {2, -3}};
  Paths out;
  for (size_t n = 0; n < count; ++n) {
    const auto x = static_cast<ClipperLib::cInt>(rng.below(span)), y = static_cast<ClipperLib::cInt>(rng.below(span));
    const auto* d = kDirections[rng.below(4)];
    const auto t = static_cast<ClipperLib::cInt>(1 + rng.below(3)), h = static_cast<ClipperLib::cInt>(1 + rng.below(3));
    const ClipperLib::IntPoint a{x, y}, b{x + t * d[0], y + t * d[1]};
    ClipperLib::Path p;
    if (rng.below(2) == 0) {
      p = {a, b, {b.X, b.Y + h}, {a.X, a.Y + h}};
    } else {
      p = {a, b, {a.X, a.Y + h}};
    }
    if (rng.below(2) == 0) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  }
  return out;
}

TEST(SharedEdges, pairs_by_line_group_the_loops_as_every_pair_of_edges_does) {
  test::Lcg rng(7);
  size_t sharing = 0, slanted_sharing = 0;
  for (int round = 0; round < 800; ++round) {
    const bool slanted = round >= 400;
    Paths loops = slanted ? slanted_strips(rng, 1 + rng.below(12), round % 2 == 0 ? 8 : 30)
                          : random_loops(rng, 1 + rng.below(12), round % 2 == 0 ? 12 : 40);
    // Far out, where a slanted line's height at x = 0 is too large to key
    // the line cheaply: such edges are all keyed exactly.
    if (round % 4 == 3)
      for (ClipperLib::Path& p : loops)
        for (ClipperLib::IntPoint& q : p) q.X += ClipperLib::cInt{1} << 52, q.Y -= ClipperLib::cInt{1} << 52;
    const auto fast = cb::shared_edge_pairs(loops);
    const auto slow = shared_pairs_by_pairs(loops);
    EXPECT_EQ(fast.empty(), slow.empty()) << "round " << round;
    const std::set<std::pair<uint32_t, uint32_t>> all(slow.begin(), slow.end());
    for (const auto& p : fast) EXPECT_TRUE(all.count(p)) << "round " << round << ": " << p.first << ", " << p.second;
    EXPECT_EQ(groups_of(loops.size(), fast), groups_of(loops.size(), slow)) << "round " << round;
    (slanted ? slanted_sharing : sharing) += !slow.empty();
  }
  EXPECT_GT(slanted_sharing, 100u);
  EXPECT_GT(sharing, 100u);  // the inputs do share edges
  // Only the loops from `from` on are read.
  const Paths two = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{4, 0}, {8, 0}, {8, 4}, {4, 4}}};
  EXPECT_EQ(cb::shared_edge_pairs(two), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_TRUE(cb::shared_edge_pairs(two, 1).empty());
}

// Cells of a lattice of pitch 7 × 3, each whole, cut along a diagonal into
// two triangles, or one such triangle: pieces that touch and share edges,
// slanted ones too, but never cross. Now and then a loop whose points lie on
// one line, so that neighbouring edges run back along each other.
Paths lattice_pieces(test::Lcg& rng, size_t count, uint64_t side) {
  Paths out;
  std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> taken;
  for (size_t n = 0; n < count; ++n) {
    const auto i = static_cast<ClipperLib::cInt>(rng.below(side)), j = static_cast<ClipperLib::cInt>(rng.below(side));
    if (!taken.insert({i, j}).second) continue;
    const ClipperLib::IntPoint a{7 * i, 3 * j}, b{7 * i + 7, 3 * j}, c{7 * i + 7, 3 * j + 3}, d{7 * i, 3 * j + 3};
    switch (rng.below(5)) {
      case 0:
        out.push_back({a, b, c, d});
        break;
      case 1:
        out.push_back({a, b, c});
        out.push_back({a, c, d});
        break;
      case 2:
        out.push_back({b, c, d});
        break;
      case 3:
        out.push_back({a, b, d});
        break;
      default:
        out.push_back({a, b, {7 * i + 3, 3 * j}});
        break;
    }
    if (rng.below(2) == 0) std::reverse(out.back().begin(), out.back().end());
  }
  return out;
}

TEST(SharedEdges, loops_that_do_not_cross_tell_a_shared_stretch_as_the_pairs_find_one) {
  // The overlay skips joining pieces when the crossing check, which looks at
  // every pair of edges whose boxes meet, saw no shared stretch.
  test::Lcg rng(11);
  size_t apart = 0, sharing = 0;
  for (int round = 0; round < 1200; ++round) {
    Paths loops = round % 3 == 0   ? random_loops(rng, 1 + rng.below(12), round % 2 == 0 ? 12 : 40)
                  : round % 3 == 1 ? slanted_strips(rng, 1 + rng.below(12), round % 2 == 0 ? 8 : 30)
                                   : lattice_pieces(rng, 1 + rng.below(20), 1 + rng.below(6));
    const size_t from = round % 5 == 4 ? std::min<size_t>(1, loops.size()) : 0;
    bool shares = false;
    if (cb::loops_cross(loops, from, &shares)) continue;
    const Paths read(loops.begin() + static_cast<std::ptrdiff_t>(from), loops.end());
    const bool found = !shared_pairs_by_pairs(read).empty();
    EXPECT_EQ(shares, found) << "round " << round;
    EXPECT_EQ(shares, !cb::shared_edge_pairs(loops, from).empty()) << "round " << round;
    (found ? sharing : apart) += 1;
  }
  EXPECT_GT(sharing, 100u);
  EXPECT_GT(apart, 100u);
  // A loop whose third point lies back on its first edge runs that stretch
  // twice: neighbours share it.
  bool shares = false;
  EXPECT_FALSE(cb::loops_cross({{{0, 0}, {10, 0}, {4, 0}}}, 0, &shares));
  EXPECT_TRUE(shares);
}

TEST(SharedEdges, small_loop_sets_get_the_same_crossing_answer_by_sort_and_sweep_as_by_the_grid) {
  // The small overlays' check pairs edges by a sort and sweep; the grid it
  // skips is the twin. Loops that cross, touch at points, share stretches,
  // lie on one line along a stretch, or are given twice; wide and tall sets
  // (the sweep runs along the longer side), and sets spread far apart.
  test::Lcg rng(23);
  size_t crossing = 0, sharing = 0, apart = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t count = 1 + rng.below(30);
    Paths loops = round % 3 == 0   ? random_loops(rng, count, round % 2 == 0 ? 12 : 40)
                  : round % 3 == 1 ? slanted_strips(rng, count, round % 2 == 0 ? 8 : 30)
                                   : lattice_pieces(rng, count, 1 + rng.below(6));
    if (!loops.empty() && rng.below(3) == 0) {
      ClipperLib::Path twice = loops[rng.below(loops.size())];
      if (rng.below(2) == 0) std::reverse(twice.begin(), twice.end());
      loops.push_back(std::move(twice));
    }
    if (round % 4 == 1)
      for (ClipperLib::Path& p : loops)
        for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
    if (round % 8 == 7)
      for (size_t k = 0; k < loops.size(); k += 2)
        for (ClipperLib::IntPoint& q : loops[k]) q.X += ClipperLib::cInt{1} << 59, q.Y -= ClipperLib::cInt{1} << 58;
    const size_t from = round % 5 == 4 ? std::min<size_t>(1, loops.size()) : 0;
    bool sorted_shares = false, grid_shares = false;
    const bool sorted = cb::loops_cross(loops, from, &sorted_shares);
    const bool grid = cb::loops_cross(loops, from, &grid_shares, false);
    ASSERT_EQ(sorted, grid) << "round " << round;
    // Each meeting decided at once against the passages gathered (the twin).
    ASSERT_EQ(sorted, cb::loops_cross(loops, from, nullptr, true, true)) << "round " << round;
    if (sorted) {
      ++crossing;
      continue;
    }
    EXPECT_EQ(sorted_shares, grid_shares) << "round " << round;
    (sorted_shares ? sharing : apart) += 1;
  }
  EXPECT_GT(crossing, 300u);
  EXPECT_GT(sharing, 300u);
  EXPECT_GT(apart, 300u);
}

// The winding number of the contours round the point (x, y), all in
// quarter units.
int winding_at(const Paths& contours, ClipperLib::cInt x, ClipperLib::cInt y) {
  int w = 0;
  for (const ClipperLib::Path& p : contours)
    for (size_t i = 0; i < p.size(); ++i) {
      const ClipperLib::IntPoint a{4 * p[i].X, 4 * p[i].Y};
      const ClipperLib::IntPoint b{4 * p[(i + 1) % p.size()].X, 4 * p[(i + 1) % p.size()].Y};
      const __int128 side = static_cast<__int128>(b.X - a.X) * (y - a.Y) - static_cast<__int128>(b.Y - a.Y) * (x - a.X);
      if (a.Y <= y && b.Y > y && side > 0) ++w;
      if (a.Y > y && b.Y <= y && side < 0) --w;
    }
  return w;
}

// Boxes, 45° triangles and slanted strips with corners where x + y is even,
// so that every crossing lies on the grid and the union is exact.
std::vector<ContourInt> random_shapes(test::Lcg& rng, size_t count, int32_t span) {
  std::vector<ContourInt> out;
  for (size_t n = 0; n < count; ++n) {
    const auto x = static_cast<int32_t>(2 * rng.below(static_cast<uint64_t>(span / 2)));
    const auto y = static_cast<int32_t>(2 * rng.below(static_cast<uint64_t>(span / 2)));
    const auto l = static_cast<int32_t>(2 + 2 * rng.below(8));
    switch (rng.below(5)) {
      case 0:
        out.push_back({{x, y}, {x + l, y}, {x, y + l}});
        break;
      case 1:
        out.push_back({{x, y}, {x + l, y}, {x + l, y + l}});
        break;
      case 2: {
        const auto t = static_cast<int32_t>(2 + 2 * rng.below(3));
        out.push_back({{x, y}, {x + t, y}, {x + t + l, y + l}, {x + l, y + l}});
        break;
      }
      default:
        out.push_back(
            rect(x, y, x + 1 + static_cast<int32_t>(rng.below(20)), y + 1 + static_cast<int32_t>(rng.below(20))));
        break;
    }
  }
  return out;
}

TEST(SharedEdges, random_unions_cover_their_region_once_with_no_edge_shared_between_pieces) {
  struct Case {
    size_t count;
    int32_t span;
    int rounds;
  };
  // Small sets, one run of the library each, and large ones that are united
  // in tiles.
  const Case cases[] = {{3, 24, 1500}, {8, 40, 1500}, {700, 160, 1}};
  test::Lcg rng(11);
  for (const Case& c : cases)
    for (int round = 0; round < c.rounds; ++round) {
      const std::vector<ContourInt> input = random_shapes(rng, c.count, c.span);
      const std::vector<Polygon> got = run_int(input, {}, BooleanRule::SubjectUnion);
      const Paths got_paths = paths_of(got);
      Paths in_paths;
      for (const ContourInt& contour : input) in_paths.push_back(cb::to_int_path(contour));
      const auto shared = shared_pairs_by_pairs(got_paths);
      ASSERT_TRUE(shared.empty()) << c.count << " shapes, round " << round << ": contours " << shared[0].first
                                  << " and " << shared[0].second << " share an edge" << text(got);
      // Sample points off every horizontal, vertical and 45° line of the grid.
      const int32_t end = c.span + 40;
      for (int32_t y = -2; y < end; ++y)
        for (int32_t x = -2; x < end; ++x) {
          const ClipperLib::cInt px = 4 * x + 2, py = 4 * y + 1;
          const int want = winding_at(in_paths, px, py) != 0 ? 1 : 0;
          const int have = winding_at(got_paths, px, py);
          ASSERT_EQ(have, want) << c.count << " shapes, round " << round << ", at (" << x << ".5, " << y << ".25)"
                                << text(got);
        }
    }
}

TEST(SharedEdges, large_loop_sets_get_the_same_answer_deciding_each_meeting_at_once_as_by_gathering_them) {
  // The twin gathers the passages of loops through each point and compares
  // them all. Hundreds of lattice pieces meet at thousands of points, where
  // up to eight loops meet; some hold a loop nested inside, some sets get
  // loops drawn between lattice points that cross the pieces' edges or pass
  // through their corners, or diamonds that cross them only at points, some
  // a piece given twice, and some lie far apart.
  test::Lcg rng(31);
  size_t crossing = 0, sharing = 0, apart = 0;
  for (int round = 0; round < 120; ++round) {
    // Pieces four times as wide, to leave room for the nested loops.
    Paths loops = lattice_pieces(rng, 300 + rng.below(600), 30);
    for (ClipperLib::Path& p : loops)
      for (ClipperLib::IntPoint& q : p) q.X *= 4;
    const size_t pieces = loops.size();
    for (size_t k = 0; k < pieces; k += 1 + rng.below(8)) {
      const ClipperLib::IntPoint c = loops[k][0];
      ClipperLib::Path inner = {{c.X + 1, c.Y + 1}, {c.X + 3, c.Y + 1}, {c.X + 3, c.Y + 2}};
      if (rng.below(2) == 0) std::reverse(inner.begin(), inner.end());
      loops.push_back(std::move(inner));
    }
    if (round % 3 == 1)
      for (uint64_t n = 1 + rng.below(3); n > 0; --n) {
        ClipperLib::Path p;
        for (int v = 0; v < 3; ++v)
          p.push_back(
              {28 * static_cast<ClipperLib::cInt>(rng.below(31)), 3 * static_cast<ClipperLib::cInt>(rng.below(31))});
        loops.push_back(std::move(p));
      }
    // Diamonds across a row's line, clear of the cells' diagonals, meeting
    // the line only at two corners: where a piece has an edge there, they
    // cross it at those points and nowhere else.
    if (round % 3 == 2)
      for (uint64_t n = 1 + rng.below(3); n > 0; --n) {
        const auto x = 28 * static_cast<ClipperLib::cInt>(rng.below(30)) + 13;
        const auto y = 3 * static_cast<ClipperLib::cInt>(rng.below(31));
        loops.push_back({{x, y}, {x + 1, y + 1}, {x + 2, y}, {x + 1, y - 1}});
      }
    if (rng.below(4) == 0) loops.push_back(loops[rng.below(pieces)]);
    if (round % 5 == 4)
      for (size_t k = 0; k < loops.size(); k += 2)
        for (ClipperLib::IntPoint& q : loops[k]) q.X += ClipperLib::cInt{1} << 59, q.Y -= ClipperLib::cInt{1} << 58;
    const size_t from = round % 7 == 6 ? 1 : 0;
    bool at_once_shares = false, twin_shares = false;
    const bool at_once = cb::loops_cross(loops, from, &at_once_shares);
    ASSERT_EQ(at_once, cb::loops_cross(loops, from, &twin_shares, true, true)) << "round " << round;
    if (at_once) {
      ++crossing;
      continue;
    }
    EXPECT_EQ(at_once_shares, twin_shares) << "round " << round;
    (at_once_shares ? sharing : apart) += 1;
  }
  EXPECT_GT(crossing, 20u);
  EXPECT_GT(sharing, 20u);
}

}  // namespace
}  // namespace vemra
