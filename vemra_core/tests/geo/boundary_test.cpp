#include "geo/boundary.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "geo/boolean.hpp"
#include "geo/boolean_error.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"
#include "support/lcg.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::same_ring;
using test::signed_area;
using test::square;
using VList = std::vector<Vertex>;

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

Boundary boundary_of(std::vector<Shape> shapes) {
  Boundary b;
  for (Shape& s : shapes) b.push(std::move(s));
  return b;
}

bool is_rect(const Shape& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return s.is_rectangle() && s.rectangle().lower_left == Vertex{x0, y0} && s.rectangle().upper_right == Vertex{x1, y1};
}

TEST(BoundaryPush, widens_the_box_and_appends_without_merging) {
  Boundary b;
  b.push(rect(0, 0, 10, 10));
  ASSERT_EQ(b.shapes.size(), 1u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {10, 10}}));
  b.push(rect(5, 5, 20, 12));
  EXPECT_EQ(b.shapes.size(), 2u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {20, 12}}));
}

TEST(BoundaryCompact, empty_boundary_gets_the_empty_box) {
  Boundary b;
  b.aabb = AABB{{0, 0}, {5, 5}};
  b.compact();
  EXPECT_TRUE(b.shapes.empty());
  EXPECT_EQ(b.aabb, AABB::EMPTY);
}

TEST(BoundaryCompact, isolated_members_and_paths_stay_as_they_are) {
  Path path = Path::make({{-5, 5}, {25, 5}}, 2, EndStyle::Butt);
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(path), rect(50, 50, 60, 60)});
  b.aabb = AABB{{-1000, -1000}, {1000, 1000}};
  b.compact();
  ASSERT_EQ(b.shapes.size(), 3u);
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(b.shapes[1].is_path());
  EXPECT_EQ(b.shapes[1].path().vertices(), path.vertices());
  EXPECT_TRUE(is_rect(b.shapes[2], 50, 50, 60, 60));
  EXPECT_EQ(b.aabb, (AABB{{-6, 0}, {60, 60}}));
}

TEST(BoundaryCompact, edge_sharing_rectangles_become_one_polygon) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(10, 0, 20, 10)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 1u);
  ASSERT_TRUE(b.shapes[0].is_polygon());
  EXPECT_TRUE(same_ring(b.shapes[0].polygon().vertices(), square(0, 0, 20, 10)))
      << test::ring_text(b.shapes[0].polygon().vertices());
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {20, 10}}));
}

TEST(BoundaryCompact, untouched_members_come_first_then_the_united_clusters) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(100, 100, 110, 110), rect(5, 5, 15, 15)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(b.shapes[0], 100, 100, 110, 110));
  ASSERT_TRUE(b.shapes[1].is_polygon());
  EXPECT_DOUBLE_EQ(signed_area(b.shapes[1].polygon().vertices()), 175.0);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {110, 110}}));
}

TEST(BoundaryCompact, chains_and_separate_clusters_are_united_each_on_their_own) {
  // Cluster one: a chain (0..10), (10..20), (20..30) listed out of order;
  // cluster two: two squares far away; interleaved.
  Boundary b = boundary_of(
      {rect(0, 0, 10, 10), rect(500, 0, 510, 10), rect(20, 0, 30, 10), rect(505, 5, 515, 15), rect(10, 0, 20, 10)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  std::vector<double> areas;
  for (const Shape& s : b.shapes) {
    ASSERT_TRUE(s.is_polygon());
    areas.push_back(signed_area(s.polygon().vertices()));
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_EQ(areas, (std::vector<double>{175.0, 300.0}));
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {515, 15}}));
}

TEST(BoundaryCompact, closed_frame_gives_counter_clockwise_outer_and_clockwise_hole) {
  Boundary b = boundary_of({rect(0, 0, 30, 10), rect(0, 20, 30, 30), rect(0, 10, 10, 20), rect(20, 10, 30, 20)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  ASSERT_TRUE(b.shapes[0].is_polygon());
  ASSERT_TRUE(b.shapes[1].is_polygon());
  VList hole = square(10, 10, 20, 20);
  std::reverse(hole.begin(), hole.end());
  EXPECT_TRUE(same_ring(b.shapes[0].polygon().vertices(), square(0, 0, 30, 30)))
      << test::ring_text(b.shapes[0].polygon().vertices());
  EXPECT_TRUE(same_ring(b.shapes[1].polygon().vertices(), hole)) << test::ring_text(b.shapes[1].polygon().vertices());
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {30, 30}}));
}

TEST(BoundaryCompact, path_crossing_a_rectangle_is_not_merged) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(Path::make({{-5, 5}, {15, 5}}, 2, EndStyle::Butt))});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(b.shapes[1].is_path());
}

TEST(BoundaryCompact, mirrored_rectangle_cancels_its_twin) {
  Boundary b = boundary_of({rect(10, 0, 0, 10), rect(0, 0, 10, 10)});
  b.compact();
  EXPECT_TRUE(b.shapes.empty());
  EXPECT_EQ(b.aabb, AABB::EMPTY);
}

TEST(BoundaryCompact, degenerate_polygon_stops_and_leaves_the_boundary_untouched) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(40, 40, 50, 50), Shape(Polygon::make({{5, 5}, {20, 20}}))});
  const Boundary before = b;
  try {
    b.compact();
    FAIL() << "compact returned";
  } catch (const InternalStop& s) {
    BooleanError e = BooleanError::degenerate_polygon(0, 2);
    EXPECT_NE(s.message().find(display_text(e)), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(help_text(e)), std::string::npos) << s.message();
  }
  ASSERT_EQ(b.shapes.size(), before.shapes.size());
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(is_rect(b.shapes[1], 40, 40, 50, 50));
  ASSERT_TRUE(b.shapes[2].is_polygon());
  EXPECT_EQ(b.shapes[2].polygon().vertices(), (VList{{5, 5}, {20, 20}}));
  EXPECT_EQ(b.aabb, before.aabb);
}

TEST(BoundaryCompact, degenerate_polygon_alone_in_its_box_does_not_stop) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(Polygon::make({{50, 50}, {60, 60}})), Shape(Polygon::make({}))});
  b.compact();
  EXPECT_EQ(b.shapes.size(), 3u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {60, 60}}));
}

TEST(BoundaryMerge, appends_copies_and_compacts) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  Boundary other = boundary_of({rect(10, 0, 20, 10), rect(100, 0, 110, 10)});
  a.merge(other);
  EXPECT_EQ(other.shapes.size(), 2u);
  ASSERT_EQ(a.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(a.shapes[0], 100, 0, 110, 10));
  EXPECT_TRUE(same_ring(a.shapes[1].polygon().vertices(), square(0, 0, 20, 10)));
  EXPECT_EQ(a.aabb, (AABB{{0, 0}, {110, 10}}));

  // Merging a boundary into itself doubles every member before uniting.
  Boundary self = boundary_of({rect(0, 0, 10, 10)});
  self.merge(self);
  ASSERT_EQ(self.shapes.size(), 1u);
  EXPECT_TRUE(same_ring(self.shapes[0].polygon().vertices(), square(0, 0, 10, 10)));
}

// The compaction rule written out step by step, pair search from the front
// every time, as the model for the indexed compaction of large boundaries.
std::vector<Shape> compacted_by_rule(std::vector<Shape> work) {
  auto touch = [](const AABB& a, const AABB& b) {
    return !(a.max.x < b.min.x || a.min.x > b.max.x || a.max.y < b.min.y || a.min.y > b.max.y);
  };
  auto take = [&](size_t k) {
    Shape s = work[k];
    work[k] = work.back();
    work.pop_back();
    return s;
  };
  std::vector<Shape> result;
  while (true) {
    size_t pi = 0, pj = 0;
    for (size_t i = 1; i < work.size() && pi == 0; ++i) {
      if (work[i].is_path()) continue;
      for (size_t j = 0; j < i; ++j) {
        if (!work[j].is_path() && touch(work[i].aabb(), work[j].aabb())) {
          pi = i, pj = j;
          break;
        }
      }
    }
    if (pi == 0) break;
    std::vector<Polygon> cluster{take(pi).to_polygon()};
    cluster.push_back(take(pj).to_polygon());
    AABB box = AABB::union_of(cluster[0].aabb(), cluster[1].aabb());
    for (bool grew = true; grew && !work.empty();) {
      grew = false;
      for (size_t k = 0; k < work.size();) {
        if (work[k].is_path() || !touch(work[k].aabb(), box)) {
          ++k;
          continue;
        }
        cluster.push_back(take(k).to_polygon());
        box = AABB::union_of(box, cluster.back().aabb());
        grew = true;
      }
    }
    for (size_t c = 0; c < cluster.size(); ++c)
      if (size_t n = cluster[c].vertices().size(); n < 3) panic_with(BooleanError::degenerate_polygon(c, n));
    for (Polygon& p : run_int(contours_int(cluster), {}, BooleanRule::SubjectUnion)) result.emplace_back(std::move(p));
  }
  for (Shape& s : result) work.push_back(std::move(s));
  return work;
}

bool same_shape(const Shape& a, const Shape& b) {
  if (a.kind() != b.kind() || a.aabb() != b.aabb()) return false;
  if (a.is_rectangle())
    return a.rectangle().lower_left == b.rectangle().lower_left &&
           a.rectangle().upper_right == b.rectangle().upper_right;
  if (a.is_polygon()) return a.polygon() == b.polygon();
  return a.path().vertices() == b.path().vertices() && a.path().width() == b.path().width();
}

// Members of a random layout: rectangles of every orientation, polygons
// (triangles, L shapes, and a few of fewer than 3 vertices), paths, and now
// and then a box spanning the whole layout.
struct Mix {
  size_t count;
  int32_t span;      // lower-left corners in [0, span)²
  int32_t max_size;  // sides in [1, max_size]
  int paths;         // percent of members
  int polygons;      // percent of members
  int mirrored;      // percent of the rectangles given with swapped corners
  int degenerate;    // per mille of members: polygons of 0 to 2 vertices
  int huge;          // per mille of members
};

std::vector<Shape> random_members(const Mix& mix, uint64_t seed) {
  test::Lcg rng(seed);
  auto below = [&](uint64_t bound) { return static_cast<int32_t>(rng.below(bound)); };
  std::vector<Shape> out;
  for (size_t n = 0; n < mix.count; ++n) {
    int32_t x = below(static_cast<uint64_t>(mix.span)), y = below(static_cast<uint64_t>(mix.span));
    int32_t w = 1 + below(static_cast<uint64_t>(mix.max_size)), h = 1 + below(static_cast<uint64_t>(mix.max_size));
    int kind = below(100);
    if (below(1000) < mix.degenerate) {
      std::vector<Vertex> v{{x, y}, {x + w, y + h}};
      v.resize(static_cast<size_t>(below(3)));
      out.emplace_back(Polygon::make(std::move(v)));
    } else if (below(1000) < mix.huge) {
      out.emplace_back(Rectangle::make({-mix.span, -mix.span}, {2 * mix.span, 2 * mix.span}));
    } else if (kind < mix.paths) {
      out.emplace_back(Path::make({{x, y}, {x + w, y}, {x + w, y + h}}, 1 + below(4), EndStyle::Butt));
    } else if (kind < mix.paths + mix.polygons) {
      if (w < 4 || h < 4 || below(2) == 0) {
        out.emplace_back(Polygon::make({{x, y}, {x + w, y}, {x, y + h}}));
      } else {
        out.emplace_back(Polygon::make(
            {{x, y}, {x + w, y}, {x + w, y + h / 2}, {x + w / 2, y + h / 2}, {x + w / 2, y + h}, {x, y + h}}));
      }
    } else if (below(100) < mix.mirrored) {
      out.emplace_back(Rectangle::make({x + w, y}, {x, y + h}));
    } else {
      out.emplace_back(Rectangle::make({x, y}, {x + w, y + h}));
    }
  }
  return out;
}

TEST(BoundaryCompact, large_boundaries_follow_the_step_by_step_rule_exactly) {
  // Sparse layouts keep most members; dense ones chain into large clusters
  // whose passes move many members around; some stop on a degenerate polygon.
  const Mix mixes[] = {
      {200, 4000, 60, 10, 10, 5, 0, 0},     // mostly isolated
      {300, 1500, 80, 5, 20, 10, 0, 0},     // many small clusters
      {400, 600, 40, 15, 15, 20, 0, 0},     // clusters merging into a few large ones
      {250, 2000, 100, 0, 0, 50, 0, 2},     // mirrored rectangles and whole-layout boxes
      {300, 3000, 90, 10, 20, 10, 8, 0},    // degenerate polygons, some of which touch
      {70, 400, 50, 20, 20, 10, 0, 0},      // just above the size where indexing starts
      {1500, 2500, 80, 5, 10, 10, 0, 0},    // one cluster of over a thousand members
      {1500, 60000, 100, 5, 10, 10, 0, 0},  // over a thousand members, mostly isolated
  };
  int stops = 0;
  for (const Mix& mix : mixes) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      std::vector<Shape> members = random_members(mix, seed);
      Boundary b = boundary_of(members);
      std::vector<Shape> expected;
      std::string expected_stop = test::stop_message([&] { expected = compacted_by_rule(members); });
      std::string stop = test::stop_message([&] { b.compact(); });
      SCOPED_TRACE(::testing::Message() << "members " << mix.count << ", seed " << seed);
      ASSERT_EQ(stop, expected_stop);
      if (!stop.empty()) {
        ++stops;
        expected = members;  // a stop leaves the members as they were
      }
      ASSERT_EQ(b.shapes.size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(same_shape(b.shapes[k], expected[k])) << "member " << k;
      if (stop.empty()) {
        AABB box = AABB::EMPTY;
        for (const Shape& s : expected) box = AABB::union_of(box, s.aabb());
        EXPECT_EQ(b.aabb, box);
      }
    }
  }
  EXPECT_GT(stops, 0);  // the degenerate mix must exercise the stop
}

TEST(BoundaryCompact, scrambled_rows_follow_the_step_by_step_rule_exactly) {
  // Rows of abutting members (a rail), listed in a random order: one cluster
  // taken outwards from its first pair, so that its members' sides come in a
  // few runs. Some rows carry polygons, a path, or a gap that splits them.
  struct Row {
    size_t count;
    bool polygons;
    bool gap;
  };
  const Row rows[] = {{1200, false, false}, {2500, false, false}, {1800, true, false}, {2200, false, true}};
  test::Lcg rng(41);
  for (const Row& row : rows) {
    std::vector<Shape> members;
    for (size_t i = 0; i < row.count; ++i) {
      const auto x = static_cast<int32_t>(i * 10) + (row.gap && i >= row.count / 3 ? 5 : 0);
      if (row.polygons && i % 5 == 2) {
        members.emplace_back(Polygon::make({{x, 0}, {x + 10, 0}, {x + 10, 20}, {x + 5, 25}, {x, 20}}));
      } else {
        members.emplace_back(Rectangle::make({x, 0}, {x + 10, 20}));
      }
    }
    members.emplace_back(Path::make({{0, 10}, {static_cast<int32_t>(row.count * 10), 10}}, 2, EndStyle::Butt));
    for (size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[rng.below(i)]);
    Boundary b = boundary_of(members);
    b.compact();
    const std::vector<Shape> expected = compacted_by_rule(members);
    SCOPED_TRACE(::testing::Message() << "members " << row.count);
    ASSERT_EQ(b.shapes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(same_shape(b.shapes[k], expected[k])) << "member " << k;
  }
}

// Glyph-like outlines (a U, a comb, an L given clockwise) repeated moved
// across a row, with boxes that overlap so that whole words cluster: in
// some copies a bar sits in the U's notch without touching it, in others
// it touches, and every few copies the U is shifted by one to overlap.
std::vector<Shape> glyph_words(int copies) {
  const std::vector<Vertex> u{{0, 0}, {60, 0}, {60, 60}, {40, 60}, {40, 20}, {20, 20}, {20, 60}, {0, 60}};
  const std::vector<Vertex> comb{{0, 0},   {90, 0},  {90, 30}, {70, 30}, {70, 10}, {50, 10},
                                 {50, 30}, {30, 30}, {30, 10}, {10, 10}, {10, 30}, {0, 30}};
  const std::vector<Vertex> l_cw{{0, 0}, {0, 40}, {10, 40}, {10, 10}, {40, 10}, {40, 0}};
  auto at = [](std::vector<Vertex> v, int32_t dx, int32_t dy) {
    for (Vertex& p : v) p.x += dx, p.y += dy;
    return Polygon::make(std::move(v));
  };
  std::vector<Shape> members;
  for (int k = 0; k < copies; ++k) {
    const int32_t x = 200 * k;
    members.emplace_back(at(u, x + (k % 7 == 3 ? 1 : 0), 0));
    members.emplace_back(at(comb, x + 55, 50));
    members.emplace_back(at(l_cw, x + 150, -5));
    // In the notch: apart from the U, or touching its floor.
    members.emplace_back(Rectangle::make({x + 25, k % 5 == 0 ? 20 : 25}, {x + 35, 55}));
  }
  return members;
}

TEST(BoundaryCompact, clusters_of_repeated_concave_outlines_follow_the_step_by_step_rule_exactly) {
  // From a few words to enough points that the clusters are united on
  // several threads; the results must come back in cluster order.
  for (int copies : {30, 120, 1000}) {
    const std::vector<Shape> members = glyph_words(copies);
    Boundary b = boundary_of(members);
    const std::vector<Shape> expected = compacted_by_rule(members);
    b.compact();
    SCOPED_TRACE(::testing::Message() << copies << " copies");
    ASSERT_EQ(b.shapes.size(), expected.size());
    size_t concave = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(same_shape(b.shapes[k], expected[k])) << "member " << k;
      concave += expected[k].is_polygon() && expected[k].polygon().polygon_type().is_concave();
    }
    EXPECT_GT(concave, static_cast<size_t>(copies));  // the outlines did come back concave
  }
}

TEST(BoundaryCompact, degenerate_polygon_in_a_late_cluster_of_a_large_boundary_stops_before_any_union) {
  // Thousands of word clusters, enough to be united on several threads.
  // Polygons of fewer than 3 vertices: one alone in its box early on (never
  // in a cluster, so no stop), and two in words far down the row. Clusters
  // take members from the front and fill the gaps from the back of the list,
  // so the one listed last is clustered first, after some hundred clusters:
  // it is reported, with its place in its cluster, and the boundary keeps
  // every member as it was.
  std::vector<Shape> members = glyph_words(3000);
  members.insert(members.begin() + 8, Shape(Polygon::make({{100, -500}, {120, -480}})));
  members.insert(members.begin() + 6000, Shape(Polygon::make({{200 * 1500 + 30, 30}, {200 * 1500 + 40, 40}})));
  members.insert(members.begin() + 10000, Shape(Polygon::make({{200 * 2500 + 30, 30}})));
  Boundary b = boundary_of(members);
  const Boundary before = b;
  std::string expected_stop = test::stop_message([&] { compacted_by_rule(members); });
  std::string stop = test::stop_message([&] { b.compact(); });
  ASSERT_FALSE(expected_stop.empty());
  EXPECT_EQ(stop, expected_stop);
  EXPECT_NE(stop.find(display_text(BooleanError::degenerate_polygon(2, 1))), std::string::npos) << stop;
  ASSERT_EQ(b.shapes.size(), members.size());
  for (size_t k = 0; k < members.size(); ++k) ASSERT_TRUE(same_shape(b.shapes[k], members[k])) << "member " << k;
  EXPECT_EQ(b.aabb, before.aabb);
}

// Twice the area of the region that the boundary's rectangles and polygons
// cover.
double covered_twice_area(const Boundary& b) {
  std::vector<Polygon> members;
  for (const Shape& s : b.shapes)
    if (!s.is_path()) members.push_back(s.to_polygon());
  double sum = 0.0;
  for (const Polygon& p : run_int(contours_int(members), {}, BooleanRule::SubjectUnion))
    sum += 2.0 * signed_area(p.vertices());
  return sum;
}

// Twice the areas of the members, added up: equal to the covered area when
// no two members overlap.
double members_twice_area(const Boundary& b) {
  double sum = 0.0;
  for (const Shape& s : b.shapes)
    if (!s.is_path()) sum += 2.0 * signed_area(s.to_polygon().vertices());
  return sum;
}

TEST(BoundaryCompact, one_member_at_a_time_covers_what_compacting_everything_covers) {
  // Each step compacts only the member just appended; the reference compacts
  // all members so far from scratch.
  const Mix mixes[] = {
      {300, 1500, 80, 5, 20, 0, 0, 0},   // many small clusters, some with holes
      {200, 500, 60, 10, 20, 0, 0, 0},   // clusters merging into large ones
      {150, 3000, 60, 30, 10, 0, 0, 0},  // many paths, mostly isolated
  };
  for (const Mix& mix : mixes) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      Boundary whole, incremental;
      size_t step = 0, paths = 0;
      for (const Shape& m : random_members(mix, seed)) {
        whole.push(m);
        whole.forget_compaction();
        whole.compact();
        incremental.push(m);
        incremental.compact();
        paths += m.is_path() ? 1 : 0;
        SCOPED_TRACE(::testing::Message() << "members " << mix.count << ", seed " << seed << ", step " << step++);
        ASSERT_EQ(incremental.aabb, whole.aabb);
        // Up to the rounding of crossing points of slanted edges, which
        // depends on how the members were grouped into unions.
        const double covered = covered_twice_area(incremental);
        ASSERT_NEAR(covered, covered_twice_area(whole), 16.0);
        // Nothing overlaps: the members' areas add up to the covered area.
        ASSERT_NEAR(members_twice_area(incremental), covered, 16.0);
        size_t incremental_paths = 0;
        for (const Shape& s : incremental.shapes) incremental_paths += s.is_path() ? 1 : 0;
        ASSERT_EQ(incremental_paths, paths);
      }
    }
  }
}

TEST(BoundaryCompact, very_large_boundaries_find_every_touching_pair) {
  // A grid of 400 x 400 disjoint squares, enough for the members to be
  // surveyed in several runs at once, with a path over all of it (paths never
  // unite). One extra square touches squares of the first row: listed first
  // it lies inside the first run; listed last, the pair spans the first and
  // the last run. The grid in scrambled order is surveyed after sorting.
  constexpr int32_t kSide = 400;
  auto grid = [&] {
    std::vector<Shape> members;
    members.reserve(kSide * kSide + 2);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) members.push_back(rect(20 * x, 20 * y, 20 * x + 10, 20 * y + 10));
    members.emplace_back(Path::make({{-5, -5}, {8000, 8000}}, 2, EndStyle::Butt));
    return members;
  };
  const Shape bridge = rect(10, 0, 20, 10);  // joins the first two squares
  enum class Extra { None, First, Last };
  struct Case {
    const char* name;
    Extra extra;
    bool scrambled;
    size_t expected;  // members after compaction
  };
  const size_t n = size_t{kSide} * kSide + 1;
  const Case cases[] = {
      {"disjoint", Extra::None, false, n},
      {"pair_inside_a_run", Extra::First, false, n - 1},
      {"pair_across_runs", Extra::Last, false, n - 1},
      {"scrambled_disjoint", Extra::None, true, n},
      {"scrambled_pair", Extra::Last, true, n - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Shape> members = grid();
    if (c.extra == Extra::First) members.insert(members.begin(), bridge);
    if (c.extra == Extra::Last) members.push_back(bridge);
    if (c.scrambled) {
      for (size_t k = 0; k < members.size(); ++k) std::swap(members[k], members[(k * 7919) % members.size()]);
    }
    Boundary b = boundary_of(members);
    const AABB box = b.aabb;
    b.compact();
    ASSERT_EQ(b.shapes.size(), c.expected);
    EXPECT_EQ(b.aabb, box);
    if (c.extra == Extra::None) {
      for (size_t k = 0; k < members.size(); ++k) ASSERT_TRUE(same_shape(b.shapes[k], members[k])) << k;
    } else {
      // The united cluster comes last: the three squares as one outline.
      ASSERT_TRUE(b.shapes.back().is_polygon());
      EXPECT_EQ(b.shapes.back().aabb(), (AABB{{0, 0}, {30, 10}}));
    }
  }
}

}  // namespace
}  // namespace vemra
