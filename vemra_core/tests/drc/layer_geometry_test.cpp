#include "drc/checks/layer_geometry.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/vertex.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

std::vector<std::vector<uint32_t>> lists_of(const ClusterLists& l) {
  std::vector<std::vector<uint32_t>> out;
  for (size_t i = 0; i < l.count(); ++i) out.emplace_back(l.first(i), l.first(i) + l.size(i));
  EXPECT_EQ(l.begin.size(), l.count() + 1);
  EXPECT_EQ(l.members.size(), l.begin.back());
  return out;
}

// Clusters come in the order of their first member, members ascending,
// whether the numbers already run in that order or not.
TEST(ClusterLists, clusters_in_order_of_first_member_whatever_their_numbers) {
  using Lists = std::vector<std::vector<uint32_t>>;
  struct Case {
    const char* what;
    std::vector<uint32_t> cluster_of;
    uint32_t count;
    Lists expected;
  };
  const Case cases[] = {
      {"numbered by first member", {0, 1, 0, 2, 1, 2, 0}, 3, {{0, 2, 6}, {1, 4}, {3, 5}}},
      {"numbered otherwise", {2, 0, 2, 1, 0}, 3, {{0, 2}, {1, 4}, {3}}},
      {"in order until a late jump", {0, 0, 1, 3, 2, 3}, 4, {{0, 1}, {2}, {3, 5}, {4}}},
      {"numbers of roots, not counts", {0, 1, 0, 3, 1, 3}, 6, {{0, 2}, {1, 4}, {3, 5}}},
      {"nothing", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lists_of(cluster_lists(c.cluster_of, c.count)), c.expected) << c.what;

  // Left-out members take no part, and a cluster of only those is none.
  const std::vector<uint8_t> left_out = {0, 1, 0, 1, 0, 0, 1};
  EXPECT_EQ(lists_of(cluster_lists({0, 1, 0, 2, 1, 2, 2}, 3, &left_out)), (Lists{{0, 2}, {4}, {5}}));
  const std::vector<uint8_t> first_left = {1, 0, 0};
  EXPECT_EQ(lists_of(cluster_lists({0, 1, 0}, 2, &first_left)), (Lists{{1}, {2}}));
}

// Every group's rings as bits, so that a −0 is not taken for a +0.
std::vector<std::string> region_bits(LayerGeometry& geometry, uint16_t layer) {
  std::vector<std::string> out;
  for (size_t c = 0; c < geometry.groups(layer).lists.count(); ++c) {
    std::string bits;
    for (const Rings& region : geometry.group_regions(layer, c)) {
      for (const PolygonF64& ring : region) {
        for (const Vector2& v : ring.vertices())
          bits +=
              std::to_string(std::bit_cast<uint64_t>(v.x)) + ',' + std::to_string(std::bit_cast<uint64_t>(v.y)) + ' ';
        bits += ';';
      }
      bits += '|';
    }
    out.push_back(std::move(bits));
  }
  return out;
}

// The spacing pieces unite the groups ahead, in batches: each group's rings
// are those it gets asked for alone, on layouts of lone and overlapping
// polygons (either way round), rectangles, polygon rectangles and paths,
// with more points than one batch holds.
TEST(LayerGeometry, groups_united_ahead_match_groups_united_when_asked) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> spot(0, 400), kind(0, 9), len(10, 60);
  for (const int shapes : {40, 10000}) {
    Cell cell("top");
    for (int i = 0; i < shapes; ++i) {
      const int32_t x = spot(rng) * 20, y = spot(rng) * 20, w = len(rng), h = len(rng);
      switch (kind(rng)) {
        case 0:
          cell.add_shape_unchecked({1, 0}, test::box(x, y, x + w, y + h));
          break;
        case 1:
          cell.add_shape_unchecked({1, 0}, test::poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}));
          break;
        case 2:
          cell.add_shape_unchecked({1, 0}, test::butt_path({{x, y}, {x + w, y}, {x + w, y + h}}, 6));
          break;
        case 3:
          cell.add_shape_unchecked({1, 0}, test::poly({{x, y}, {x, y + h}, {x + w, y}}));  // clockwise
          break;
        default: {
          // A comb of four teeth, far the commonest: most of the points.
          std::vector<Vertex> v{{x, y}, {x + 70, y}};
          for (int32_t t = 3; t >= 0; --t) {
            const int32_t tx = x + t * 20;
            v.insert(v.end(), {{tx + 10, y + 10 + h}, {tx, y + 10 + h}, {tx, y + 10}});
          }
          v.pop_back();
          cell.add_shape_unchecked({1, 0}, test::poly(std::move(v)));
        }
      }
    }
    LayerGeometry ahead(cell), asked(cell);
    ASSERT_FALSE(ahead.spacing_piece_refs(1).empty());
    const std::vector<std::string> a = region_bits(ahead, 1), b = region_bits(asked, 1);
    ASSERT_EQ(a.size(), b.size());
    for (size_t c = 0; c < a.size(); ++c) EXPECT_EQ(a[c], b[c]) << shapes << " shapes, group " << c;
    // The large layout's unions hold more points than one batch.
    size_t points = 0;
    for (size_t c = 0; c < a.size(); ++c)
      for (const Rings& region : asked.group_regions(1, c))
        for (const PolygonF64& ring : region) points += ring.vertices().size() > 4 ? ring.vertices().size() : 0;
    EXPECT_GT(points, shapes > 1000 ? size_t{1} << 16 : 0);
  }
}

TEST(SimpleRing, rings_that_cross_touch_or_fold_back_on_themselves_are_told_apart) {
  struct Case {
    const char* what;
    std::vector<Vertex> ring;
    bool simple;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"clockwise L with a repeated point and a straight vertex",
       {{0, 0}, {0, 20}, {5, 20}, {5, 20}, {5, 5}, {10, 5}, {20, 5}, {20, 0}},
       true},
      {"closing point repeated", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, true},
      {"pentagram", {{0, 10}, {6, -8}, {-9, 3}, {9, 3}, {-6, -8}}, false},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"vertex on another edge", {{0, 0}, {20, 0}, {20, 10}, {10, 0}, {0, 10}}, false},
      {"figure eight through one vertex", {{0, 0}, {10, 10}, {20, 0}, {20, 20}, {10, 10}, {0, 20}}, false},
      {"spike folding back along its edge", {{0, 0}, {20, 0}, {10, 0}, {10, 10}}, false},
      {"edges running along each other",
       {{0, 0}, {20, 0}, {20, 10}, {30, 10}, {30, 0}, {10, 0}, {10, -10}, {0, -10}},
       false},
      {"edges on one line with a gap", {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 0}, {30, 0}, {30, 10}, {0, 10}}, true},
      {"crossing far out, beyond 32-bit products",
       {{-2000000000, -2000000000}, {2000000000, 2000000000}, {2000000000, -2000000000}, {-2000000000, 1999999999}},
       false},
      {"thin sliver far out", {{-2000000000, 0}, {2000000000, 1}, {2000000000, 2}, {-2000000000, 1}}, true},
      {"two points", {{0, 0}, {5, 5}}, true},
  };
  // The overlay's test on float contours tells them apart alike, also a
  // quarter the size and moved off the whole numbers.
  auto as_float = [](const std::vector<Vertex>& ring, double scale, double shift) {
    ContourF64 out;
    for (const Vertex& p : ring) out.push_back({p.x * scale + shift, p.y * scale + shift});
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simple_ring(c.ring), c.simple) << c.what;
    EXPECT_EQ(contour_meets_itself(as_float(c.ring, 1.0, 0.0)), !c.simple) << c.what;
    EXPECT_EQ(contour_meets_itself(as_float(c.ring, 0.25, 0.125)), !c.simple) << c.what << ", a quarter the size";
  }
  // A long ring whose edges are found through the index: a comb, then the
  // same comb with one tooth bent across its neighbour.
  std::vector<Vertex> comb = {{0, 0}, {1000, 0}, {1000, 10}};
  for (int32_t x = 990; x >= 0; x -= 20) comb.insert(comb.end(), {{x, 10}, {x, 50}, {x - 10, 50}, {x - 10, 10}});
  comb.push_back({0, 10});
  EXPECT_TRUE(simple_ring(comb));
  ASSERT_EQ(comb[84], (Vertex{590, 50}));
  comb[84] = {565, 50};  // over the next tooth, whose left edge is x = 570
  EXPECT_FALSE(simple_ring(comb));
}

// Small random rings on a coarse grid cross, touch and run back over
// themselves often: the float test and the integer one agree on every one.
TEST(SimpleRing, the_float_contour_test_agrees_with_the_integer_one_on_random_rings) {
  test::Lcg rng(7);
  size_t meeting = 0;
  for (int it = 0; it < 4000; ++it) {
    std::vector<Vertex> ring(3 + rng.below(6));
    for (Vertex& p : ring) p = {static_cast<int32_t>(rng.below(6)) * 10, static_cast<int32_t>(rng.below(6)) * 10};
    ContourF64 contour;
    for (const Vertex& p : ring) contour.push_back({p.x * 0.5 - 3.0, p.y * 0.5 + 1e6});
    const bool simple = simple_ring(ring);
    meeting += simple ? 0 : 1;
    std::string drawn;
    for (const Vertex& p : ring) drawn += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    ASSERT_EQ(contour_meets_itself(contour), !simple) << drawn;
  }
  EXPECT_GT(meeting, 1000u);
  EXPECT_LT(meeting, 3900u);
}

}  // namespace
}  // namespace vemra
