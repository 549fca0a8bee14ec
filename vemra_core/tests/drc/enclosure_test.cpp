#include "drc/checks/enclosure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::box;
using test::drc_rule;
using test::poly;
using test::sorted_messages;

std::vector<Violation> enclosure(const Cell& cell, LayerId outer, LayerId inner, uint32_t e) {
  return check_min_enclosure(cell, test::named_layers_tech(), outer, inner,
                             drc_rule("enc", RuleKind::min_enclosure(e), RuleScope::inter(outer, inner)), e);
}

std::vector<double> sorted_areas(const std::vector<Violation>& vs) {
  std::vector<double> out;
  for (const Violation& v : vs) out.push_back(v.actual_dbu());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EnclosureCheck, a_short_margin_leaves_a_frame_of_two_rings) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(-5, -5, 15, 15));
  cell.add_shape_unchecked({3, 0}, box(0, 0, 10, 10));
  EXPECT_TRUE(enclosure(cell, {1, 0}, {3, 0}, 4).empty());
  EXPECT_TRUE(enclosure(cell, {1, 0}, {3, 0}, 5).empty());

  const auto found = enclosure(cell, {1, 0}, {3, 0}, 6);
  EXPECT_EQ(sorted_areas(found), (std::vector<double>{64.0, 100.0}));
  EXPECT_EQ(sorted_messages(found),
            (std::vector<std::string>{
                "inner layer via1 not enclosed by 6 DBU on outer layer metal1 (residual area 100 DBU²)",
                "inner layer via1 not enclosed by 6 DBU on outer layer metal1 (residual area 64 DBU²)"}));
  for (const Violation& v : found) {
    EXPECT_NE(v.location().geometry.as_region(), nullptr);
    EXPECT_EQ(v.location().layer, (LayerId{1, 0}));
    EXPECT_EQ(v.location().other_layer, (LayerId{3, 0}));
    EXPECT_EQ(v.required_dbu(), 6u);
    EXPECT_EQ(v.deficit_dbu(), 6.0);
  }
}

TEST(EnclosureCheck, a_via_in_the_hole_of_a_metal_ring_is_not_enclosed) {
  Cell cell("top");
  for (const Shape& bar : {box(0, 0, 100, 20), box(0, 80, 100, 100), box(0, 0, 20, 100), box(80, 0, 100, 100)})
    cell.add_shape_unchecked({1, 0}, bar);
  cell.add_shape_unchecked({3, 0}, box(7, 40, 13, 60));   // inside the left bar, 7 from each side
  cell.add_shape_unchecked({3, 0}, box(40, 40, 60, 60));  // in the hole: no metal at all
  const auto found = enclosure(cell, {1, 0}, {3, 0}, 5);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].actual_dbu(), 400.0);
  const AABB where = found[0].location().geometry.as_region()->aabb();
  EXPECT_EQ(where, (AABB{{40, 40}, {60, 60}}));
}

// Far from the origin the residue keeps its true area: products of
// coordinates near 2^31 would lose their low bits.
TEST(EnclosureCheck, residual_area_is_exact_far_from_the_origin) {
  for (const int32_t o : {2000000000, -2100000000, 0}) {
    SCOPED_TRACE(o);
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, box(o, o, o + 100, o + 100));
    cell.add_shape_unchecked({3, 0}, box(o + 5, o + 10, o + 90, o + 90));  // 5 short on the left
    const auto found = enclosure(cell, {1, 0}, {3, 0}, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].actual_dbu(), 400.0);
    EXPECT_EQ(found[0].message(),
              "inner layer via1 not enclosed by 10 DBU on outer layer metal1 (residual area 400 DBU²)");
  }
}

TEST(EnclosureCheck, missing_layers) {
  Cell cell("top");
  cell.add_shape_unchecked({3, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({3, 0}, box(5, 5, 20, 20));
  // No outer shape: every piece of the inner union, with its full area.
  EXPECT_EQ(sorted_areas(enclosure(cell, {1, 0}, {3, 0}, 2)), (std::vector<double>{300.0}));

  // No inner shape: nothing to report, and the outer layer is not examined.
  Cell only_outer("top");
  only_outer.add_shape_unchecked({1, 0}, poly({{0, 0}, {10, 0}}));
  EXPECT_TRUE(enclosure(only_outer, {1, 0}, {3, 0}, 2).empty());

  // With an inner shape the degenerate outer polygon stops the check.
  only_outer.add_shape_unchecked({3, 0}, box(0, 0, 1, 1));
  EXPECT_NE(test::stop_message([&] {
              enclosure(only_outer, {1, 0}, {3, 0}, 2);
            }).find("degenerate"),
            std::string::npos);
}

TEST(EnclosureCheck, two_datatypes_of_one_layer_number_never_enclose_a_shape_by_itself) {
  // A on 1/5 lies 20 inside B on 1/0. A is enclosed by B; B, enclosed by
  // nothing but A's shrunk region, leaves B minus that region: its ring
  // (140² = 19600) and the hole where A's shrunk region lies (80² = 6400).
  // Measured against itself B would instead leave the frame of its own
  // shrinking, with a hole of 120².
  Cell cell("top");
  cell.add_shape_unchecked({1, 5}, box(0, 0, 100, 100));
  cell.add_shape_unchecked({1, 0}, box(-20, -20, 120, 120));
  EXPECT_EQ(sorted_areas(enclosure(cell, {1, 0}, {1, 5}, 10)), (std::vector<double>{6400.0, 19600.0}));
}

TEST(EnclosureCheck, two_datatypes_of_one_layer_number_never_enclose_a_path_by_its_own_segments) {
  // A path that turns back on itself: its last segment lies over its first,
  // whose shrunk region would cover nearly all of it. Alone, the path is
  // enclosed by nothing, so every segment is left whole.
  Cell cell("top");
  cell.add_shape_unchecked({1, 5}, test::butt_path({{0, 0}, {100, 0}, {100, 2}, {0, 2}}, 20));
  std::vector<double> pieces;
  for (const PolygonF64& p : layer_polygon_f64s(cell, 1)) pieces.push_back(std::fabs(signed_area(p.vertices())));
  std::sort(pieces.begin(), pieces.end());
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(sorted_areas(enclosure(cell, {1, 0}, {1, 5}, 1)), pieces);
}

TEST(EnclosureCheck, a_rectangle_stored_corners_either_way_round_is_the_same_region) {
  // A via half outside its metal, then the same via alone: each stored with
  // its two corners in each of the four orders, as via and as metal.
  const LayerId m1{1, 0}, v1{3, 0};
  auto corners = [](int order, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Vertex a[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return Shape(Rectangle::make(a[order], a[(order + 2) % 4]));
  };
  const DRCRule rule = drc_rule("enc", RuleKind::min_enclosure(10), RuleScope::inter(m1, v1));
  const Technology tech = test::named_layers_tech();
  for (bool with_metal : {true, false}) {
    Cell upright("top");
    if (with_metal) upright.add_shape_unchecked(m1, box(0, 0, 100, 100));
    upright.add_shape_unchecked(v1, box(70, 20, 130, 60));
    const auto expected = test::sorted_region_keys(check_min_enclosure_whole_layers(upright, tech, m1, v1, rule, 10));
    ASSERT_FALSE(expected.empty());
    for (int order = 0; order < 4; ++order) {
      Cell cell("top");
      if (with_metal) cell.add_shape_unchecked(m1, corners(order, 0, 0, 100, 100));
      cell.add_shape_unchecked(v1, corners(3 - order, 70, 20, 130, 60));
      EXPECT_EQ(test::sorted_region_keys(check_min_enclosure(cell, tech, m1, v1, rule, 10)), expected)
          << "order " << order << (with_metal ? " with metal" : " alone");
    }
  }
}

TEST(EnclosureCheck, a_round_path_on_either_layer_stops_the_check) {
  const Shape round = Path::make({{0, 0}, {100, 0}}, 20, EndStyle::Round);
  for (bool on_inner : {true, false}) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, on_inner ? box(0, 0, 100, 100) : round);
    cell.add_shape_unchecked({3, 0}, on_inner ? round : box(10, 10, 20, 20));
    EXPECT_NE(test::stop_message([&] {
                enclosure(cell, {1, 0}, {3, 0}, 2);
              }).find("Round"),
              std::string::npos)
        << (on_inner ? "inner" : "outer");
  }
  // A path of one vertex outlines nothing: the inner layer is empty.
  Cell lone_vertex("top");
  lone_vertex.add_shape_unchecked({3, 0}, Path::make({{0, 0}}, 20, EndStyle::Round));
  EXPECT_TRUE(enclosure(lone_vertex, {1, 0}, {3, 0}, 2).empty());
}

// A metal polygon overlapping a metal square adds its area whichever way
// round its vertices run: given clockwise it once cancelled the overlap and
// left a via 40 inside the metal with a residue of 400.
TEST(EnclosureCheck, a_clockwise_outer_polygon_over_another_still_encloses) {
  const std::vector<Vertex> ccw = {{200, 100}, {500, 100}, {500, 200}, {200, 200}};
  for (bool clockwise : {false, true}) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, box(0, 0, 300, 300));
    cell.add_shape_unchecked({1, 0}, test::poly_turned(ccw, clockwise));
    cell.add_shape_unchecked({2, 0}, box(240, 140, 260, 160));
    const DRCRule rule = drc_rule("enc", RuleKind::min_enclosure(10), RuleScope::inter({1, 0}, {2, 0}));
    EXPECT_TRUE(enclosure(cell, {1, 0}, {2, 0}, 10).empty()) << "clockwise " << clockwise;
    EXPECT_TRUE(check_min_enclosure_whole_layers(cell, test::named_layers_tech(), {1, 0}, {2, 0}, rule, 10).empty())
        << "clockwise " << clockwise;
    // The inner layer too: a clockwise via over another is their union, all
    // of it past the shrunk metal's edge at x = 290 one residue.
    Cell vias("top");
    vias.add_shape_unchecked({1, 0}, box(0, 0, 300, 300));
    vias.add_shape_unchecked({2, 0}, box(280, 140, 320, 160));
    vias.add_shape_unchecked({2, 0}, test::poly_turned({{285, 130}, {305, 130}, {305, 170}, {285, 170}}, clockwise));
    EXPECT_EQ(sorted_messages(enclosure(vias, {1, 0}, {2, 0}, 10)),
              (std::vector<std::string>{
                  "inner layer metal2 not enclosed by 10 DBU on outer layer metal1 (residual area 900 DBU²)"}))
        << "clockwise " << clockwise;
  }
}

// Each via against the metal near it gives the pieces of the whole-layer
// difference. Random metal of rectangles, L-polygons and frames with holes;
// vias of rectangles and small polygons, inside, astride and outside the
// metal, some overlapping each other.
TEST(EnclosureCheck, random_layouts_give_the_pieces_of_the_whole_layer_check) {
  std::mt19937 rng(1212);
  std::uniform_int_distribution<int32_t> pos(0, 900), size(30, 250), via(10, 60), pick(0, 5);
  const LayerId m1{1, 0}, v1{3, 0};
  size_t pieces = 0;
  for (int round = 0; round < 200; ++round) {
    Cell cell("top");
    for (int i = 0, n = 2 + round % 12; i < n; ++i) {
      const int32_t x = pos(rng), y = pos(rng), a = size(rng), b = size(rng);
      switch (pick(rng) % 3) {
        case 0:
          cell.add_shape_unchecked(m1, box(x, y, x + a, y + b));
          break;
        case 1:
          cell.add_shape_unchecked(m1, poly({{x, y},
                                             {x + a + 60, y},
                                             {x + a + 60, y + 50},
                                             {x + 50, y + 50},
                                             {x + 50, y + b + 60},
                                             {x, y + b + 60}}));
          break;
        default:
          // A frame of four bars, the left one clockwise: its union has a hole.
          cell.add_shape_unchecked(m1, box(x, y, x + 300, y + 100));
          cell.add_shape_unchecked(m1, box(x, y + 200, x + 300, y + 300));
          cell.add_shape_unchecked(m1, poly({{x, y + 100}, {x, y + 200}, {x + 100, y + 200}, {x + 100, y + 100}}));
          cell.add_shape_unchecked(m1, box(x + 200, y + 100, x + 300, y + 200));
      }
    }
    for (int i = 0, n = 3 + round % 25; i < n; ++i) {
      const int32_t x = pos(rng), y = pos(rng), s = via(rng);
      if (pick(rng) == 0) {
        cell.add_shape_unchecked(v1, poly({{x, y}, {x + s, y}, {x + s / 2, y + s}}));
      } else {
        cell.add_shape_unchecked(v1, box(x, y, x + s, y + s));
      }
    }
    for (uint32_t e : {5u, 20u}) {
      const DRCRule rule = drc_rule("enc", RuleKind::min_enclosure(e), RuleScope::inter(m1, v1));
      const Technology tech = test::named_layers_tech();
      std::vector<Violation> near = check_min_enclosure(cell, tech, m1, v1, rule, e);
      std::vector<Violation> whole = check_min_enclosure_whole_layers(cell, tech, m1, v1, rule, e);
      ASSERT_EQ(test::sorted_region_keys(near), test::sorted_region_keys(whole)) << "round " << round << " e " << e;
      pieces += whole.size();
    }
  }
  EXPECT_GT(pieces, 400u);
}

}  // namespace
}  // namespace vemra
