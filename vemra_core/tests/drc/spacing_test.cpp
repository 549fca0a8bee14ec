#include "drc/checks/spacing.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::box;
using test::drc_rule;
using test::poly;
using test::sorted_messages;

std::vector<Violation> intra(const Cell& cell, uint32_t min) {
  return check_min_spacing(cell, test::named_layers_tech(), {1, 0},
                           drc_rule("s", RuleKind::min_spacing(min), RuleScope::intra({1, 0})), min);
}

std::vector<Violation> cross(const Cell& cell, LayerId a, LayerId b, uint32_t min) {
  return check_min_spacing_cross(cell, test::named_layers_tech(), a, b,
                                 drc_rule("x", RuleKind::min_spacing(min), RuleScope::inter(a, b)), min);
}

TEST(SpacingCheck, squares_closer_than_the_minimum_give_the_gap_edge) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({1, 0}, box(15, 0, 25, 10));
  const auto found = intra(cell, 10);
  ASSERT_EQ(found.size(), 1u);
  const Violation& v = found[0];
  EXPECT_EQ(v.message(), "spacing 5.00 DBU on layer metal1 (min 10)");
  EXPECT_DOUBLE_EQ(v.actual_dbu(), 5.0);
  EXPECT_EQ(v.required_dbu(), 10u);
  EXPECT_DOUBLE_EQ(v.deficit_dbu(), 5.0);
  EXPECT_FALSE(v.location().other_layer.has_value());
  const auto* edge = v.location().geometry.as_edge();
  ASSERT_NE(edge, nullptr);
  // Across the gap, whichever square the union lists first.
  EXPECT_EQ(edge->start.y, edge->end.y);
  EXPECT_EQ(std::abs(edge->end.x - edge->start.x), 5);
  EXPECT_EQ(std::min(edge->start.x, edge->end.x), 10);
}

// Two overlapping pieces of one layer are one piece whichever way round the
// vertices of either run: given clockwise, the polygon once cancelled the
// overlap into a hole and the two were reported 0 apart.
TEST(SpacingCheck, a_clockwise_polygon_over_a_rectangle_is_one_piece_with_it) {
  const std::vector<Vertex> ccw = {{7, 392}, {157, 392}, {157, 417}, {156, 417}, {156, 530}, {7, 530}};
  for (bool clockwise : {false, true}) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, box(4, 278, 121, 560));
    cell.add_shape_unchecked({1, 0}, test::poly_turned(ccw, clockwise));
    EXPECT_TRUE(intra(cell, 80).empty()) << "clockwise " << clockwise;
    // And a third piece near them is measured against their one hull.
    cell.add_shape_unchecked({1, 0}, box(200, 400, 260, 460));
    EXPECT_EQ(sorted_messages(intra(cell, 80)),
              (std::vector<std::string>{"spacing 43.00 DBU on layer metal1 (min 80)"}))
        << "clockwise " << clockwise;
  }
}

// A bow tie whose clockwise lobe lies over a rectangle: that lobe adds its
// area to the rectangle's (read as a ring turned as a whole, it cut a notch
// in it and left a sliver beside it), and the other lobe meets the two only
// at the crossing, off the grid. They are two pieces at distance 0 in every
// orientation and vertex order.
TEST(SpacingCheck, pieces_meeting_only_at_points_are_apart_in_every_orientation) {
  const std::vector<std::string> expected = {"spacing 0.00 DBU on layer metal1 (min 80)"};
  for (Orientation o : {Orientation::R0, Orientation::R90, Orientation::R180, Orientation::R270, Orientation::MX,
                        Orientation::MX90, Orientation::MX180, Orientation::MX270}) {
    const Translate t{0, 0, o};
    std::vector<Vertex> tie = {{928, 970}, {1038, 1020}, {1046, 1014}, {939, 992}};
    for (int turn = 0; turn < 2; ++turn, std::reverse(tie.begin(), tie.end())) {
      Cell cell("top");
      cell.add_shape_unchecked({1, 0}, poly(tie).transform(t));
      cell.add_shape_unchecked({1, 0}, box(1013, 981, 1104, 1296).transform(t));
      EXPECT_EQ(sorted_messages(intra(cell, 80)), expected) << name_of(o) << (turn ? " reversed" : "");
    }
  }
}

struct IntraCase {
  const char* what;
  std::vector<Shape> shapes;
  uint32_t min;
  std::vector<std::string> messages;
};

TEST(SpacingCheck, pieces_of_one_layer) {
  const IntraCase cases[] = {
      {"exactly the minimum apart passes", {box(0, 0, 10, 10), box(20, 0, 30, 10)}, 10, {}},
      {"overlapping squares are united first", {box(0, 0, 10, 10), box(5, 5, 15, 15)}, 10, {}},
      {"squares sharing an edge are united first", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, 10, {}},
      {"corner-touching squares stay two pieces at distance 0",
       {box(0, 0, 10, 10), box(10, 10, 20, 20)},
       10,
       {"spacing 0.00 DBU on layer metal1 (min 10)"}},
      // Distances are taken between convex hulls: the notch of a U is inside its hull.
      {"a piece inside the notch of a U",
       {poly({{0, 0}, {100, 0}, {100, 100}, {70, 100}, {70, 30}, {30, 30}, {30, 100}, {0, 100}}), box(45, 60, 55, 90)},
       10,
       {"spacing 0.00 DBU on layer metal1 (min 10)"}},
      // A frame is an outer ring with a hole ring; the two are not partners.
      {"a frame is not measured against its own hole",
       {box(0, 0, 100, 10), box(0, 90, 100, 100), box(0, 0, 10, 100), box(90, 0, 100, 100)},
       50,
       {}},
      {"a single shape has no partner", {box(0, 0, 1, 1)}, 10, {}},
      {"diagonal gap measured as a distance",
       {box(0, 0, 10, 10), box(13, 14, 20, 20)},
       10,
       {"spacing 5.00 DBU on layer metal1 (min 10)"}},
  };
  for (const IntraCase& c : cases) {
    Cell cell("top");
    for (const Shape& s : c.shapes) cell.add_shape_unchecked({1, 0}, s);
    EXPECT_EQ(sorted_messages(intra(cell, c.min)), c.messages) << c.what;
  }
}

TEST(SpacingCheck, shapes_on_other_datatypes_of_the_number_take_part) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({1, 7}, box(15, 0, 25, 10));
  EXPECT_EQ(intra(cell, 10).size(), 1u);
}

TEST(SpacingCheck, a_degenerate_polygon_stops_the_union) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({1, 0}, poly({{20, 0}, {30, 0}}));
  const std::string message = test::stop_message([&] { intra(cell, 10); });
  EXPECT_NE(message.find("degenerate"), std::string::npos) << message;
}

TEST(CrossSpacingCheck, overlap_touch_and_gap_between_two_layers) {
  struct Case {
    const char* what;
    Shape a;
    Shape b;
    uint32_t min;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"overlap",
       box(0, 0, 10, 10),
       box(5, 5, 15, 15),
       10,
       {"spacing 0.00 DBU between layer metal1 and layer metal2 (min 10)"}},
      {"shared edge",
       box(0, 0, 10, 10),
       box(10, 0, 20, 10),
       10,
       {"spacing 0.00 DBU between layer metal1 and layer metal2 (min 10)"}},
      {"gap below the minimum",
       box(0, 0, 10, 10),
       box(13, 0, 20, 10),
       10,
       {"spacing 3.00 DBU between layer metal1 and layer metal2 (min 10)"}},
      {"min 0 still reports an overlap",
       box(0, 0, 10, 10),
       box(5, 5, 15, 15),
       0,
       {"spacing 0.00 DBU between layer metal1 and layer metal2 (min 0)"}},
      {"min 0 passes touching boxes", box(0, 0, 10, 10), box(10, 0, 20, 10), 0, {}},
      {"far apart", box(0, 0, 10, 10), box(100, 0, 110, 10), 10, {}},
  };
  for (const Case& c : cases) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, c.a);
    cell.add_shape_unchecked({2, 0}, c.b);
    EXPECT_EQ(sorted_messages(cross(cell, {1, 0}, {2, 0}, c.min)), c.messages) << c.what;
  }
}

TEST(CrossSpacingCheck, overlap_is_located_at_the_first_vertex_of_the_first_layer) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({2, 0}, box(5, 5, 15, 15));
  const auto found = cross(cell, {1, 0}, {2, 0}, 10);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].actual_dbu(), 0.0);
  EXPECT_EQ(found[0].deficit_dbu(), 10.0);
  EXPECT_EQ(found[0].location().other_layer, (LayerId{2, 0}));
  ASSERT_NE(found[0].location().geometry.as_vertex(), nullptr);
  EXPECT_EQ(*found[0].location().geometry.as_vertex(), (Vertex{0, 0}));
}

TEST(CrossSpacingCheck, two_datatypes_of_one_layer_number_never_measure_a_shape_against_itself) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 10, 10));
  cell.add_shape_unchecked({1, 5}, box(100, 0, 110, 10));
  EXPECT_TRUE(cross(cell, {1, 0}, {1, 5}, 10).empty());

  // Two distinct shapes closer than the minimum: one finding for the pair.
  cell.add_shape_unchecked({1, 5}, box(13, 0, 20, 10));
  EXPECT_EQ(sorted_messages(cross(cell, {1, 0}, {1, 5}, 10)),
            (std::vector<std::string>{"spacing 3.00 DBU between layer metal1 and layer L1:5 (min 10)"}));
}

TEST(CrossSpacingCheck, two_datatypes_of_one_layer_number_never_measure_a_path_against_its_own_segments) {
  // A bent path alone: its two segments meet at the bend, yet they are one
  // shape.
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, test::butt_path({{0, 0}, {100, 0}, {100, 100}}, 10));
  EXPECT_TRUE(cross(cell, {1, 0}, {1, 5}, 10).empty());
  EXPECT_TRUE(cross(cell, {1, 5}, {1, 0}, 10).empty());

  // Another bent path 5 above the first one's foot and 20 left of its leg:
  // the one pair of distinct shapes closer than 10, reported once.
  cell.add_shape_unchecked({1, 5}, test::butt_path({{0, 15}, {80, 15}, {80, 60}}, 10));
  EXPECT_EQ(sorted_messages(cross(cell, {1, 0}, {1, 5}, 10)),
            (std::vector<std::string>{"spacing 5.00 DBU between layer metal1 and layer L1:5 (min 10)"}));
}

// Everything a finding carries, numbers exactly: twins must agree on all of
// it, in order.
std::string record(const Violation& v) {
  const ViolationGeometry& g = v.location().geometry;
  const std::string where =
      g.as_edge() ? debug_text(g.as_edge()->start) + "->" + debug_text(g.as_edge()->end) : debug_text(*g.as_vertex());
  return fmt::format("{} at {} actual {:a} required {} deficit {:a} other {}", display_text(v), where, v.actual_dbu(),
                     v.required_dbu(), v.deficit_dbu(), v.location().other_layer ? v.location().other_layer->layer : 0);
}

// A lone rectangle is measured as its hull lists it (counter-clockwise from
// its lowest corner) however the layout lists its corners, and the gathered
// polygon serves as the piece exactly when it already lists them so.
TEST(SpacingCheck, a_lone_rectangle_is_measured_as_its_hull_lists_it) {
  const std::vector<Vertex> corners = {{0, 0}, {30, 0}, {30, 20}, {0, 20}};
  std::vector<std::pair<std::string, Shape>> listings;
  for (size_t start = 0; start < 4; ++start) {
    for (bool clockwise : {false, true}) {
      std::vector<Vertex> v;
      for (size_t k = 0; k < 4; ++k) v.push_back(corners[(clockwise ? start + 4 - k : start + k) % 4]);
      listings.emplace_back(fmt::format("polygon from corner {}{}", start, clockwise ? ", clockwise" : ""), poly(v));
    }
  }
  listings.emplace_back("rectangle", box(0, 0, 30, 20));
  listings.emplace_back("rectangle stored corner over corner", box(30, 20, 0, 0));
  const DRCRule rule = drc_rule("s", RuleKind::min_spacing(10), RuleScope::intra({1, 0}));
  size_t in_place = 0;
  for (const auto& [what, shape] : listings) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, shape);
    cell.add_shape_unchecked({1, 0}, box(35, 0, 65, 20));
    LayerGeometry geometry(cell);
    const PolygonF64& gathered = geometry.polygons(1)[0];
    const PolygonF64* piece = geometry.spacing_piece_refs(1)[0];
    EXPECT_EQ(piece->vertices(), (std::vector<Vector2>{{0, 0}, {30, 0}, {30, 20}, {0, 20}})) << what;
    const bool listed_as_hull = gathered.vertices() == piece->vertices();
    EXPECT_EQ(piece == &gathered, listed_as_hull) << what;
    in_place += listed_as_hull ? 1 : 0;
    const auto found = check_min_spacing(geometry, test::named_layers_tech(), {1, 0}, rule, 10);
    ASSERT_EQ(found.size(), 1u) << what;
    const auto* edge = found[0].location().geometry.as_edge();
    ASSERT_NE(edge, nullptr) << what;
    // From the last of the corners nearest the partner, in the hull's listing.
    EXPECT_EQ(edge->start, (Vertex{30, 20})) << what;
    EXPECT_EQ(edge->end, (Vertex{35, 20})) << what;
  }
  EXPECT_GT(in_place, 0u);
  EXPECT_LT(in_place, listings.size());
}

// Random boxes (often touching, overlapping or chained into larger pieces)
// and a few triangles and U-shapes: the pairs found through the boxes give
// the findings that testing every pair of pieces gives, in the same order.
// The last rounds lie against the top of the 32-bit range, with boxes flush
// against it, which no longer grow by all of the rule.
TEST(SpacingCheck, candidate_pairs_match_every_pair_of_pieces_in_order) {
  std::mt19937 rng(5);
  for (int round = 0; round < 10; ++round) {
    std::uniform_int_distribution<int32_t> pos(0, round < 4 ? 1500 : 4000), size(5, 90), kind(0, 19);
    // The widest shape reaches 270 past its corner.
    const int32_t shift = round < 8 ? 0 : INT32_MAX - 4000 - 270;
    Cell cell("top");
    for (int i = 0; i < 400; ++i) {
      const int32_t x = shift + pos(rng), y = shift + pos(rng), w = size(rng), h = size(rng);
      if (shift != 0 && i % 4 == 0) {
        // Flush against the top, or nearly.
        const int32_t d = pos(rng) % 30;
        cell.add_shape_unchecked({1, 0}, box(INT32_MAX - d - w, y, INT32_MAX - d, y + h));
        continue;
      }
      switch (kind(rng)) {
        case 0:
          cell.add_shape_unchecked({1, 0}, poly({{x, y}, {x + w, y}, {x, y + h}}));
          break;
        case 1:
          cell.add_shape_unchecked({1, 0}, poly({{x, y},
                                                 {x + 3 * w, y},
                                                 {x + 3 * w, y + 25 + h},
                                                 {x + 2 * w, y + 25 + h},
                                                 {x + 2 * w, y + 20},
                                                 {x + w, y + 20},
                                                 {x + w, y + 25 + h},
                                                 {x, y + 25 + h}}));
          break;
        default:
          cell.add_shape_unchecked({1, 0}, box(x, y, x + w, y + h));
      }
    }
    const Technology tech = test::named_layers_tech();
    const uint32_t min = 10 + 7 * static_cast<uint32_t>(round);
    const DRCRule rule = drc_rule("s", RuleKind::min_spacing(min), RuleScope::intra({1, 0}));
    LayerGeometry geometry(cell);
    const std::vector<const PolygonF64*>& pieces = geometry.spacing_piece_refs(1);
    std::vector<std::string> expected;
    for (size_t i = 0; i < pieces.size(); ++i)
      for (size_t j = i + 1; j < pieces.size(); ++j)
        if (auto v = spacing_violation(cell, tech, {1, 0}, std::nullopt, rule, *pieces[i], *pieces[j], min))
          expected.push_back(record(*v));
    std::vector<std::string> got;
    for (const Violation& v : check_min_spacing(geometry, tech, {1, 0}, rule, min)) got.push_back(record(v));
    ASSERT_GT(expected.size(), 20u) << "round " << round;
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

// The box-tree candidates against the plain double loop over every pair, on
// random rectangles: same violations in the same order.
TEST(CrossSpacingCheck, candidate_pairs_match_every_pair_in_order) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pos(0, 2000), size(5, 60);
  for (int round = 0; round < 5; ++round) {
    Cell cell("top");
    for (int i = 0; i < 150; ++i) {
      const int32_t x = pos(rng), y = pos(rng);
      cell.add_shape_unchecked({static_cast<uint16_t>(1 + i % 2), 0}, box(x, y, x + size(rng), y + size(rng)));
    }
    cell.add_shape_unchecked({1, 0}, poly({{0, 0}, {300, 40}, {120, 260}}));
    const Technology tech = test::named_layers_tech();
    const DRCRule rule = drc_rule("x", RuleKind::min_spacing(25), RuleScope::inter({1, 0}, {2, 0}));
    std::vector<std::string> expected;
    const auto a = layer_polygon_f64s(cell, 1);
    const auto b = layer_polygon_f64s(cell, 2);
    for (const PolygonF64& p : a)
      for (const PolygonF64& q : b)
        if (auto v = spacing_violation(cell, tech, {1, 0}, LayerId{2, 0}, rule, p, q, 25))
          expected.push_back(record(*v));
    std::vector<std::string> got;
    for (const Violation& v : check_min_spacing_cross(cell, tech, {1, 0}, {2, 0}, rule, 25)) got.push_back(record(v));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace vemra
