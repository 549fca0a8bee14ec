#include "geo/polygon_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "geo/polygon.hpp"

namespace vemra {
namespace {

using VList = std::vector<Vertex>;

VList moved(VList v, int32_t dx, int32_t dy) {
  for (Vertex& p : v) p.x += dx, p.y += dy;
  return v;
}

// Concave rings of several kinds: a comb with random teeth, a U, an L given
// clockwise, a star, and one with a repeated point.
std::vector<VList> concave_rings(uint64_t seed) {
  uint64_t state = seed;
  auto below = [&](uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>((state >> 33) % bound);
  };
  std::vector<VList> out;
  VList comb{{0, 0}};
  int32_t x = 0;
  for (int t = 0; t < 6; ++t) {
    const int32_t w = 1 + below(5), h = 2 + below(9);
    comb.push_back({x + w, 0});
    comb.push_back({x + w, 1});
    comb.push_back({x + 2 * w, 1});
    comb.push_back({x + 2 * w, h});
    x += 2 * w;
  }
  comb.push_back({0, 3 + below(4)});
  out.push_back(comb);
  out.push_back({{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}});
  out.push_back({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}});
  out.push_back({{3, 0}, {4, 2}, {6, 2}, {5, 3}, {6, 5}, {3, 4}, {0, 5}, {1, 3}, {0, 2}, {2, 2}});
  out.push_back({{0, 0}, {0, 0}, {2, 0}, {2, 0}, {0, 10}, {0, 6}, {-4, 6}});
  return out;
}

TEST(PolygonMoved, equals_the_polygon_made_from_the_moved_vertices) {
  // Offsets that cross zero, reach the ends of the coordinate range, and move
  // a ring whose box is wider than 2^31 (the wide turn tests).
  const Vertex offsets[] = {{0, 0}, {7, -3}, {-1000000, 2000000}, {INT32_MAX - 20, INT32_MIN + 30}, {-5, 1 << 30}};
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    std::vector<VList> rings = concave_rings(seed);
    rings.push_back({{-2000000000, 0}, {2000000000, 0}, {2000000000, 10}, {0, 5}, {-2000000000, 10}});
    rings.push_back({{0, 0}, {4, 0}, {4, 4}});  // convex: no triangles to move
    for (const VList& ring : rings)
      for (const Vertex& by : offsets) {
        // Keep every moved point inside the 32-bit range.
        int64_t lo_x = INT64_MAX, hi_x = INT64_MIN, lo_y = INT64_MAX, hi_y = INT64_MIN;
        for (const Vertex& v : ring) {
          lo_x = std::min<int64_t>(lo_x, int64_t{v.x} + by.x), hi_x = std::max<int64_t>(hi_x, int64_t{v.x} + by.x);
          lo_y = std::min<int64_t>(lo_y, int64_t{v.y} + by.y), hi_y = std::max<int64_t>(hi_y, int64_t{v.y} + by.y);
        }
        if (lo_x < INT32_MIN || hi_x > INT32_MAX || lo_y < INT32_MIN || hi_y > INT32_MAX) continue;
        const Polygon made = Polygon::make(moved(ring, by.x, by.y));
        EXPECT_TRUE(Polygon::make(ring).moved(by) == made) << "seed " << seed << ", by " << by.x << "," << by.y;
      }
  }
  // No points: the box stays empty rather than moving.
  EXPECT_TRUE(Polygon::make({}).moved({5, -7}) == Polygon::make({}));
}

TEST(PolygonMoved, moved_again_before_or_after_its_pieces_are_read_equals_the_polygon_made_there) {
  // The pieces of a moved polygon are made on first read; moving it again
  // must give the same pieces whether or not they were read in between.
  const Vertex steps[] = {{3, -4}, {-1000, 70}, {0, 0}, {INT32_MAX / 2, -5}, {-(INT32_MAX / 2), 9}};
  for (uint64_t seed = 1; seed <= 3; ++seed)
    for (const VList& ring : concave_rings(seed))
      for (bool read_between : {false, true}) {
        Polygon p = Polygon::make(ring);
        VList at = ring;
        for (const Vertex& by : steps) {
          p = p.moved(by);
          at = moved(at, by.x, by.y);
          const Polygon want = Polygon::make(at);
          EXPECT_EQ(p.polygon_type().pieces.size(), want.polygon_type().pieces.size());
          if (read_between) {
            EXPECT_TRUE(p == want) << "seed " << seed << ", by " << by.x << "," << by.y;
          }
        }
        EXPECT_TRUE(p == Polygon::make(at)) << "seed " << seed;
      }
}

TEST(PolygonMoved, copies_read_on_many_threads_at_once_share_one_set_of_pieces) {
  VList ring{{0, 0}};
  for (int32_t k = 0; k < 400; ++k) ring.push_back({2 * k + 1, k % 2 == 0 ? 50 : 1});
  ring.push_back({801, 0});
  const Polygon want = Polygon::make(moved(ring, 17, -23));
  ASSERT_EQ(want.polygon_type().pieces.size(), ring.size() - 2);
  for (int round = 0; round < 20; ++round) {
    const Polygon lazy = Polygon::make(ring).moved({17, -23});
    std::vector<Polygon> copies(8, lazy);
    std::vector<const Polygon*> seen(copies.size());
    std::vector<char> same(copies.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < copies.size(); ++t)
      threads.emplace_back([&, t] {
        const PolygonPieces& pieces = copies[t].polygon_type().pieces;
        seen[t] = pieces.begin();
        same[t] = pieces == want.polygon_type().pieces;
      });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < copies.size(); ++t) {
      EXPECT_TRUE(same[t]) << "round " << round << ", thread " << t;
      EXPECT_EQ(seen[t], seen[0]) << "round " << round << ", thread " << t;
    }
  }
}

TEST(PolygonPieces, triangles_made_on_first_read_equal_the_clipped_lists_on_every_thread) {
  // A concave polygon keeps its triangles as corners until they are read:
  // read at once by copies on many threads, they are the triangles that
  // clipping the ring gives, each made as a polygon of its own.
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    std::vector<VList> rings = concave_rings(seed);
    VList comb{{0, 0}};
    for (int32_t k = 0; k < 300; ++k) comb.push_back({2 * k + 1, k % 2 == 0 ? static_cast<int32_t>(20 + seed) : 1});
    comb.push_back({601, -1});
    rings.push_back(comb);
    for (const VList& ring : rings) {
      const std::vector<Polygon> want = polygons_from_vertex_lists(triangulate_polygon(ring));
      const Polygon lazy = Polygon::make(ring);
      ASSERT_EQ(lazy.polygon_type().pieces.size(), want.size());
      std::vector<Polygon> copies(6, lazy);
      std::vector<char> same(copies.size(), 0);
      std::vector<const Polygon*> seen(copies.size());
      std::vector<std::thread> threads;
      for (size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&, t] {
          const PolygonPieces& pieces = copies[t].polygon_type().pieces;
          seen[t] = pieces.begin();
          same[t] = std::equal(pieces.begin(), pieces.end(), want.begin(), want.end());
        });
      for (std::thread& t : threads) t.join();
      for (size_t t = 0; t < copies.size(); ++t) {
        EXPECT_TRUE(same[t]) << "seed " << seed << ", thread " << t;
        EXPECT_EQ(seen[t], seen[0]);
      }
    }
  }
}

TEST(PolygonMemo, a_stream_with_moved_repeats_gives_exactly_the_polygons_made_one_by_one) {
  // Each ring recurs moved, some exactly in place, among rings of the same
  // length that differ; both ways of handing the vertices over.
  std::vector<VList> stream;
  for (uint64_t seed = 1; seed <= 3; ++seed)
    for (const VList& ring : concave_rings(seed)) {
      stream.push_back(ring);
      stream.push_back(moved(ring, 100 * static_cast<int32_t>(seed), -7));
      stream.push_back(ring);
      VList other = ring;
      other.back().x += 1;
      stream.push_back(other);
      stream.push_back(moved(ring, INT32_MIN / 2, INT32_MAX / 2));
    }
  PolygonMemo memo, memo_from, small(2);
  for (size_t k = 0; k < stream.size(); ++k) {
    const Polygon want = Polygon::make(stream[k]);
    EXPECT_TRUE(memo.make(stream[k]) == want) << "list " << k;
    EXPECT_TRUE(memo_from.make_from(stream[k]) == want) << "list " << k;
    EXPECT_TRUE(small.make(stream[k]) == want) << "list " << k;  // starts afresh every two
  }
}

TEST(PolygonMemo, holds_at_most_its_bound_of_points_and_stays_exact_across_a_fresh_start) {
  const std::vector<VList> rings = concave_rings(1);
  const VList& comb = rings[0];  // 26 points: more than the memo below ever holds
  const VList& u = rings[1];     // 8
  const VList& l = rings[2];     // 6
  const VList& star = rings[3];  // 10
  // Steps as wide as the coordinate range allows.
  const VList wide = {{-2000000000, 0}, {2000000000, 0}, {2000000000, 10}, {0, 5}, {-2000000000, 10}};
  struct Step {
    VList list;
    size_t held;  // points remembered after it
  };
  const Step steps[] = {
      {u, 8},
      {moved(u, 5, -9), 8},  // reused, not remembered twice
      {l, 14},
      {moved(l, -3, 3), 14},
      {star, 10},           // 14 + 10 is over the bound: starts afresh
      {moved(u, 1, 1), 8},  // the U was forgotten: 10 + 8 is over, afresh again
      {comb, 8},            // too long to remember at all
      {moved(comb, 2, 2), 8},
      {wide, 13},
      {moved(wide, 0, 7), 13},
  };
  PolygonMemo memo(size_t{1} << 16, 16);
  ASSERT_EQ(comb.size(), 26u);
  for (size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_TRUE(memo.make(steps[k].list) == Polygon::make(steps[k].list)) << "step " << k;
    EXPECT_EQ(memo.remembered_vertices(), steps[k].held) << "step " << k;
  }
}

TEST(PolygonMemo, a_list_whose_clipping_fails_reports_it_every_time) {
  const VList failing = {{1, 1}, {3, 2}, {0, 0}, {2, 2}, {3, 3}};
  PolygonMemo memo;
  for (int round = 0; round < 3; ++round) {
    testing::internal::CaptureStderr();
    const Polygon got = memo.make(moved(failing, round, 0));
    const Polygon want = Polygon::make(moved(failing, round, 0));
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("triangulation failed"); at != std::string::npos;
         at = err.find("triangulation failed", at + 1))
      ++lines;
    EXPECT_EQ(lines, 2u) << "round " << round;  // the memo's, then the reference's
    EXPECT_TRUE(got == want) << "round " << round;
  }
}

}  // namespace
}  // namespace vemra
