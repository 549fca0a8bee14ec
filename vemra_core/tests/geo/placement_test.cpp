/*
 * Exercises the placement step, which puts an object's box beside an anchor box on a chosen side,
 * with an alignment and gap, and clamps the result to the 32-bit range. A Placement may then slide
 * the object toward the anchor by the free travel that a Proximity reports. max_legal_translation
 * and is_legal_placement read the forbidden regions that rebuild_interaction_cache builds for a
 * layer from the spacing rules, so each cell here is rebuilt after its shapes are added and before
 * any query. place_shape and place_instance chain these steps, and the tests check that a refused
 * placement leaves the cell unchanged. Seeded random cases compare the indexed queries with plain
 * scans over every halo.
 */
#include "insertion/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "geo/printers.hpp"
#include "geo/shape_distance.hpp"
#include "insertion/interaction.hpp"
#include "library/library.hpp"
#include "support/lcg.hpp"
#include "support/regions.hpp"

namespace vemra {
namespace {

using test::L;
using test::rect;
using test::spacing;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a Placement from its four parts, moving the anchor in; the cases below differ only in
// which parts they vary.
Placement beside(Anchor anchor, Side side, Align align, Gap gap) {
  return Placement{std::move(anchor), side, align, gap};
}

TEST(PlaceAabb, sides_and_alignments_put_the_box_at_the_gap) {
  // The object is 20 wide and 10 high at (10,10), and the expected values are translations, not
  // corners. Right/Center puts the left edge at 100+5=105, so x=95; the slack 50-10=40 halves to
  // 20, so y=10. Bottom/End puts the right edge on 100, so x=70; the top edge at 0-5=-5 gives
  // y=-25.
  const Anchor anchor = Anchor::from_aabb({{0, 0}, {100, 50}});
  const AABB object{{10, 10}, {30, 20}};
  struct Case {
    Side side;
    Align align;
    int32_t x, y;
  } cases[] = {
      {Side::Right, Align::Center, 95, 10}, {Side::Right, Align::Start, 95, -10}, {Side::Right, Align::End, 95, 30},
      {Side::Left, Align::Center, -35, 10}, {Side::Top, Align::Start, -10, 45},   {Side::Bottom, Align::End, 70, -25},
  };
  for (const Case& c : cases) {
    Translate t = beside(anchor, c.side, c.align, Gap::from_aabb(5)).place_aabb(object);
    EXPECT_EQ(t, (Translate{c.x, c.y, Orientation::R0}))
        << int(c.side) << "/" << int(c.align) << ": " << t.x << "," << t.y;
  }
}

TEST(PlaceAabb, centring_truncates_towards_zero_and_the_gap_saturates) {
  // An object 13 high on an anchor span 0..10: slack -3 halves to -1.
  Translate t = beside(Anchor::from_aabb({{0, 0}, {50, 10}}), Side::Right, Align::Center, Gap::from_aabb(0))
                    .place_aabb({{0, 0}, {5, 13}});
  // Truncation gives -1 where flooring would give -2; the object's bottom is at 0, so the
  // translation equals that offset.
  EXPECT_EQ(t.y, -1);
  // Near the bottom of the range the left edge stops at the limit.
  Translate s = beside(Anchor::from_aabb({{0, 0}, {10, 10}}), Side::Left, Align::Start,
                       Gap::from_aabb(std::numeric_limits<int32_t>::max()))
                    .place_aabb({{0, 0}, {10, 10}});
  // The right edge would sit at 0-(2^31-1) and the left edge 10 lower, below the int32 range, so
  // the translation clamps to the minimum instead of wrapping.
  EXPECT_EQ(s.x, std::numeric_limits<int32_t>::min());
  // fits reports the same request as out of range, because the clamped box is no longer the exact
  // box that was asked for.
  EXPECT_FALSE(beside(Anchor::from_aabb({{0, 0}, {10, 10}}), Side::Left, Align::Start,
                      Gap::from_aabb(std::numeric_limits<int32_t>::max()))
                   .fits({{0, 0}, {10, 10}}));
}

TEST(PlaceAabb, fits_tells_whether_the_exact_box_stays_in_range) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    AABB anchor;
    Side side;
    Align align;
    int32_t gap;
    AABB object;
    bool fits;
  } cases[] = {
      {{{0, 0}, {10, 10}}, Side::Right, Align::Center, kMax - 20, {{0, 0}, {10, 10}}, true},
      {{{0, 0}, {10, 10}}, Side::Right, Align::Center, kMax - 19, {{0, 0}, {10, 10}}, false},
      {{{0, 0}, {10, 10}}, Side::Top, Align::Center, 5, {{0, 0}, {10, kMax}}, false},
      {{{0, kMin + 20}, {10, 0}}, Side::Bottom, Align::End, 0, {{0, 0}, {10, 20}}, true},
      {{{0, kMin + 20}, {10, 0}}, Side::Bottom, Align::End, 1, {{0, 0}, {10, 20}}, false},
      {{{0, 0}, {10, 10}}, Side::Right, Align::End, 0, {{0, 0}, {5, kMax}}, true},
      {{{0, kMax - 10}, {10, kMax}}, Side::Left, Align::Start, 0, {{0, 0}, {5, 11}}, false},
  };
  for (const Case& c : cases) {
    // Each pair of rows sits on a boundary. On the right, edge 10 plus gap kMax-20 puts the
    // 10-wide box at kMax-10..kMax, and one more unit pushes its far edge past kMax. Below an
    // anchor whose bottom is kMin+20, the 20-high box just reaches kMin with gap 0. An object kMax
    // high fits when End alignment keeps its top at 10, but not when it starts at 15 on top.
    EXPECT_EQ(beside(Anchor::from_aabb(c.anchor), c.side, c.align, Gap::from_aabb(c.gap)).fits(c.object), c.fits)
        << int(c.side) << "/" << int(c.align) << " gap " << c.gap;
  }
  // A span wider than half the range still centres the object on it.
  Translate t = beside(Anchor::from_aabb({{kMin, 0}, {kMax, 10}}), Side::Top, Align::Center, Gap::from_aabb(0))
                    .place_aabb({{0, 0}, {10, 10}});
  // The span kMin..kMax is 2^32-1 wide, so the slack 2^32-11 and its half 2147483642 need
  // arithmetic wider than 32 bits. kMin plus that half is -6, and Top with gap 0 sets y to the
  // anchor's top, 10.
  EXPECT_EQ(t, (Translate{-6, 10, Orientation::R0}));
}

TEST(SlideDelta, uses_the_travel_towards_the_anchor_side_less_the_gap) {
  // One obstacle 37.9 towards +x, nothing towards -x or along y.
  const Proximity right_of = Proximity::separated({37.9, 0}, 37.9, {37.9, kInf});
  // Side::Left puts the object left of the anchor, so it slides toward +x: 37.9-5=32.9, truncated
  // to 32.
  EXPECT_EQ(slide_delta(right_of, Side::Left, 5), 32);
  // A gap larger than the travel gives 0, not a negative slide away from the anchor.
  EXPECT_EQ(slide_delta(right_of, Side::Left, 50), 0);
  EXPECT_EQ(slide_delta(right_of, Side::Right, 5), std::nullopt);  // nothing lies that way
  EXPECT_EQ(slide_delta(right_of, Side::Top, 5), std::nullopt);
  EXPECT_EQ(slide_delta(right_of, Side::Bottom, 5), std::nullopt);
  const Proximity left_of = Proximity::separated({-37.9, 0}, 37.9, {-37.9, kInf});
  // In the mirror case, a travel of 37.9 toward -x less gap 5 gives -32, truncated toward zero.
  EXPECT_EQ(slide_delta(left_of, Side::Right, 5), -32);
  for (Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
    // Touching or overlapping results leave no room, so every side slides by 0 rather than
    // nullopt.
    EXPECT_EQ(slide_delta(Proximity::touching(), side, 5), 0);
    EXPECT_EQ(slide_delta(Proximity::overlapping(), side, 5), 0);
  }
}

TEST(MaxLayerSpacing, largest_enabled_rule_on_the_pair) {
  Technology tech;
  test::intra_spacing(tech, L(1), 100);
  spacing(tech, L(1), L(1), 120);
  spacing(tech, L(1), L(2), 30);
  spacing(tech, L(2), L(1), 40);
  spacing(tech, L(1), L(3), 200);
  // The expectations below show that the disabled rule is the 200 between layers 1 and 3, which
  // then has no enabled rule left.
  ASSERT_TRUE(tech.disable_rule("rule4").ok());
  spacing(tech, L(2), L(2), 500);
  // Layer 1 against itself has both a 100 intra rule and a 120 rule, and the larger, 120, is
  // returned.
  EXPECT_EQ(max_layer_spacing(tech, L(1), L(1)), 120u);
  // The directed rules 30 and 40 both apply to the pair, so either order returns 40.
  EXPECT_EQ(max_layer_spacing(tech, L(1), L(2)), 40u);
  EXPECT_EQ(max_layer_spacing(tech, L(2), L(1)), 40u);
  EXPECT_EQ(max_layer_spacing(tech, L(1), L(3)), std::nullopt);
  // A layer that no rule names gives nullopt rather than 0.
  EXPECT_EQ(max_layer_spacing(tech, LayerId{1, 1}, L(2)), std::nullopt);
}

// Spacing 5 between layers 1 and 2; on layer 1 an obstacle to the right of
// the origin and one up and to the left; rebuilt, with layer 2 present.
Cell obstacles() {
  Technology tech;
  spacing(tech, L(1), L(2), 5);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(45, -20, 100, 30));
  cell.add_shape_unchecked(L(1), rect(-100, 100, -50, 150));
  // This tiny shape makes layer 2 present so the rebuild computes its forbidden regions; it lies
  // far from every query.
  cell.add_shape_unchecked(L(2), rect(1000, 1000, 1001, 1001));
  // The rebuild must follow the last shape, since the queries read the cached halos. Here it grows
  // the first layer-1 box to (40,-25)-(105,35).
  rebuild_interaction_cache(cell, tech);
  return cell;
}

TEST(MaxLegalTranslation, travels_keep_their_direction_and_sign) {
  const Cell cell = obstacles();
  const Shape footprints[] = {rect(0, 0, 10, 10), Shape(Polygon::make({{0, 0}, {10, 0}, {10, 10}, {5, 12}, {0, 10}}))};
  for (const Shape& f : footprints) {
    Proximity p = max_legal_translation(f, Translate{}, cell, L(2));
    ASSERT_TRUE(p.is_separated());
    // The footprint's right edge at 10 meets the halo's left edge at 40, so the travel toward +x
    // is 30; the floor allows for a fractional travel.
    EXPECT_EQ(std::floor(p.travel_plus.x), 30.0);
    // The other halo, (-105,95)-(-45,155), lies above the footprint's y range, so nothing bounds a
    // move toward -x and the travel keeps its negative sign as -infinity.
    EXPECT_EQ(p.travel_minus.x, -kInf);
    // At x=30 the footprint only shares the halo's edge, which is legal; one more DBU makes it
    // overlap.
    EXPECT_TRUE(is_legal_placement(f, Translate{30, 0}, cell, L(2)));
    EXPECT_FALSE(is_legal_placement(f, Translate{31, 0}, cell, L(2)));
  }
}

TEST(MaxLegalTranslation, a_footprint_flush_with_a_halo_can_still_move_away_from_it) {
  const Cell cell = obstacles();
  // At x=30 the footprint sits on the halo's edge, yet the result is still separated, so the
  // travel away from the halo is still reported.
  Proximity p = max_legal_translation(rect(0, 0, 10, 10), Translate{30, 0}, cell, L(2));
  ASSERT_TRUE(p.is_separated());
  EXPECT_EQ(std::floor(p.travel_plus.x), 0.0);  // into the halo: no room
  EXPECT_EQ(p.travel_minus.x, -kInf);           // away from it: unconstrained
}

TEST(MaxLegalTranslation, overlap_and_the_unconstrained_cases) {
  const Cell cell = obstacles();
  // Moved to x=40..50, the footprint lies inside the halo.
  EXPECT_TRUE(max_legal_translation(rect(0, 0, 10, 10), Translate{40, 0}, cell, L(2)).is_overlapping());
  // Layer 7 is absent from both the cell and the rules, so nothing constrains the footprint.
  Proximity none = max_legal_translation(rect(0, 0, 10, 10), Translate{}, cell, L(7));
  EXPECT_EQ(none, Proximity::far_result());
}

TEST(IsLegalPlacement, paths_missing_layers_shared_edges_and_overlaps) {
  const Cell cell = obstacles();  // layer 2's halo: (40,-25)-(105,35)
  EXPECT_TRUE(is_legal_placement(Shape(Path::make({{50, 0}, {60, 0}}, 4, EndStyle::Butt)), {}, cell, L(2)));
  EXPECT_TRUE(is_legal_placement(rect(50, 0, 60, 10), {}, cell, L(7)));
  // Sharing the edge x=40 is legal, because only an overlap of interiors counts.
  EXPECT_TRUE(is_legal_placement(rect(30, 0, 40, 10), {}, cell, L(2)));
  EXPECT_TRUE(is_legal_placement(rect(30, 35, 40, 45), {}, cell, L(2)));  // corner only
  // Shifted by one DBU, the box covers x=40..41 of the halo.
  EXPECT_FALSE(is_legal_placement(rect(31, 0, 41, 10), {}, cell, L(2)));
}

TEST(IsLegalPlacement, the_indexed_test_agrees_with_a_scan_of_every_halo) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> pos(0, 3000), size(5, 60);
  Technology tech;
  spacing(tech, L(1), L(2), 5);
  Cell cell("top");
  std::vector<AABB> halos;
  for (int k = 0; k < 400; ++k) {
    const int32_t x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    cell.add_shape_unchecked(L(1), rect(x, y, x + w, y + h));
    // Each expected halo is its layer-1 box grown by the spacing 5 on every side.
    halos.push_back(AABB{{x - 5, y - 5}, {x + w + 5, y + h + 5}});
  }
  cell.add_shape_unchecked(L(2), rect(-100, -100, -99, -99));
  rebuild_interaction_cache(cell, tech);
  // More than 100 halo shapes means the query runs through a populated index rather than a few
  // merged pieces.
  ASSERT_GT(cell.layers.at(L(2)).interactions.at(L(1)).forbidden.shapes.size(), 100u);
  int legal = 0;
  for (int q = 0; q < 500; ++q) {
    const int32_t x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    const AABB f{{x, y}, {x + w, y + h}};
    // In this brute-force check, strict inequalities test overlap of open interiors, so shared
    // edges and corners count as legal, as in the indexed test.
    const bool want = std::none_of(halos.begin(), halos.end(), [&](const AABB& b) {
      return f.min.x < b.max.x && b.min.x < f.max.x && f.min.y < b.max.y && b.min.y < f.max.y;
    });
    legal += want;
    EXPECT_EQ(is_legal_placement(rect(x, y, x + w, y + h), {}, cell, L(2)), want) << x << "," << y;
  }
  // Without at least one legal query, the agreement could come from a test that rejects
  // everything.
  EXPECT_GT(legal, 0);
}

TEST(MaxLegalTranslation, the_indexed_search_agrees_with_a_fold_over_every_member) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> pos(0, 20000), size(5, 300);
  Technology tech;
  spacing(tech, L(1), L(2), 5);
  Cell cell("top");
  for (int k = 0; k < 500; ++k) {
    const int32_t x = pos(rng), y = pos(rng);
    cell.add_shape_unchecked(L(1), rect(x, y, x + size(rng), y + size(rng)));
  }
  cell.add_shape_unchecked(L(2), rect(-100, -100, -99, -99));
  rebuild_interaction_cache(cell, tech);
  // The search indexes the layer-2 forbidden region against layer 1, and the reference fold below
  // walks every shape in it.
  const Boundary& region = cell.layers.at(L(2)).interactions.at(L(1)).forbidden;
  ASSERT_GT(region.shapes.size(), 100u);
  int compared = 0;
  for (int q = 0; q < 300; ++q) {
    // Shifting by 2000 puts some queries outside the populated square, where few or no halos lie
    // ahead.
    const int32_t x = pos(rng) - 2000, y = pos(rng) - 2000;
    const Shape f = rect(x, y, x + size(rng), y + size(rng));
    // The fold starts from the far result, the same value returned when nothing constrains the
    // footprint.
    Proximity want = Proximity::far_result();
    bool touching = false;
    for (const Shape& s : region.shapes) {
      Proximity p = shape_distance(f, s);
      touching |= p.is_touching();
      want = combine(want, p);
    }
    // Queries that touch some halo are skipped, and the final count checks that most queries are
    // still compared.
    if (touching) continue;  // folded differently on purpose
    ++compared;
    const Proximity got = max_legal_translation(f, {}, cell, L(2));
    ASSERT_EQ(got.kind, want.kind) << q;
    // Only separated results are compared field by field; for overlap, matching the kind is
    // enough.
    if (!want.is_separated()) continue;
    EXPECT_EQ(got.distance, want.distance) << q;
    EXPECT_EQ(got.offset, want.offset) << q;
    EXPECT_EQ(got.travel_plus, want.travel_plus) << q;
    EXPECT_EQ(got.travel_minus, want.travel_minus) << q;
    EXPECT_EQ(got.axis_travel, want.axis_travel) << q;
  }
  EXPECT_GT(compared, 200);
}

TEST(PlaceShape, slides_to_the_nearest_obstacle_on_the_side_it_comes_from) {
  Technology tech;
  spacing(tech, L(1), L(2), 5);
  Cell cell("top");
  // Halos 10 and 50 to the left of where the shape first lands.
  cell.add_shape_unchecked(L(1), rect(100, 0, 175, 10));   // halo to x = 180
  cell.add_shape_unchecked(L(1), rect(100, 20, 135, 30));  // halo to x = 140
  cell.add_shape_unchecked(L(2), rect(-1000, -1000, -999, -999));
  rebuild_interaction_cache(cell, tech);
  // Anchor box ends at x = 190; gap 0 puts the shape's left edge there.
  Placement p = beside(Anchor::from_aabb({{0, 0}, {190, 30}}), Side::Right, Align::Start, Gap::from_drc(0));
  // The shape first lands at x=190..200, spanning y 0..30, so both halos lie toward -x. The
  // nearest edge is at 180, 10 away, and with gap 0 the shape slides the full 10.
  std::optional<Shape> placed = place_shape(cell, L(2), rect(0, 0, 10, 30), p);
  ASSERT_TRUE(placed);
  // Stopping at 180 rather than 140 shows that the slide stops at the nearest halo in its path.
  EXPECT_EQ(placed->aabb(), (AABB{{180, 0}, {190, 30}}));
}

TEST(PlaceShape, without_regions_nothing_slides_and_the_shape_is_added) {
  Cell cell("top");
  const uint64_t before = cell.version;
  Placement p = beside(Anchor::from_aabb({{0, 0}, {100, 50}}), Side::Right, Align::Center, Gap::from_drc(5));
  std::optional<Shape> placed = place_shape(cell, L(1), rect(10, 10, 30, 20), p);
  ASSERT_TRUE(placed);
  // With no regions there is no slide. Right puts the left edge at 100+5=105, and Center gives a
  // bottom of (50-10)/2=20, so the box is (105,20)-(125,30).
  EXPECT_EQ(placed->aabb(), (AABB{{105, 20}, {125, 30}}));
  // A successful placement bumps the version exactly once and stores the shape on its layer.
  EXPECT_EQ(cell.version, before + 1);
  EXPECT_EQ(cell.layers.at(L(1)).shapes.size(), 1u);
}

TEST(PlaceShape, an_illegal_position_or_an_empty_anchor_box_changes_nothing) {
  Cell cell = obstacles();
  const uint64_t before = cell.version;
  Placement into_halo = beside(Anchor::from_aabb({{0, 0}, {40, 10}}), Side::Right, Align::Start, Gap::from_aabb(0));
  // The shape lands inside the halo at x=40..50, and an overlapping result allows no slide, so it
  // is refused.
  EXPECT_FALSE(place_shape(cell, L(2), rect(0, 0, 10, 10), into_halo));
  Cell outline_less("empty");
  Placement nowhere = beside(Anchor::from_cell(outline_less), Side::Right, Align::Center, Gap::from_aabb(5));
  // A cell with no outline gives an empty anchor box, which place_shape also refuses.
  EXPECT_FALSE(place_shape(cell, L(2), rect(0, 0, 10, 10), nowhere));
  // Neither refusal changed the cell.
  EXPECT_EQ(cell.version, before);
}

// A library with a master cell holding (0,0)-(10,10) on layer 1 and that box
// as its cell boundary.
struct MasterFixture {
  Library lib{"lib"};
  CellId master;

  // The library's technology spaces layer 1 from itself by 20, and place_instance uses this to
  // grow anchor shapes.
  MasterFixture() {
    Technology tech;
    spacing(tech, L(1), L(1), 20);
    lib.set_technology(tech);
    master = lib.create_cell("master");
    Cell& m = *lib.get_cell(master);
    m.add_shape_unchecked(L(1), rect(0, 0, 10, 10));
    // place_instance places this cell boundary; a master without one is refused further down.
    m.cell_boundary.push(rect(0, 0, 10, 10));
  }
};

TEST(PlaceInstance, slides_against_the_anchor_shapes_grown_by_their_spacing) {
  MasterFixture f;
  Cell parent("parent");
  // Anchor box wider than its shape: the slide closes the difference.
  Anchor anchor = Anchor::from_shape_on_layer(rect(0, 0, 100, 10), L(1));
  // Widening the anchor box to 200 makes the first landing x=203, while the anchor shape itself
  // ends at 100.
  std::get<Anchor::Shapes>(anchor.value).aabb = AABB{{0, 0}, {200, 10}};
  std::optional<Instance> inst =
      place_instance(parent, f.lib, f.master, "i0", beside(anchor, Side::Right, Align::Start, Gap::from_drc(3)));
  ASSERT_TRUE(inst);
  // Grown by its spacing of 20, the anchor shape ends at 120. The master's layer-1 box slides back
  // from 203 until it sits gap 3 beyond that: 100+20+3=123.
  EXPECT_EQ(inst->translate, (Translate{123, 0, Orientation::R0}));
  EXPECT_EQ(parent.instances.size(), 1u);
  // The instance's outline, moved by its translation, becomes the parent's cell boundary.
  EXPECT_EQ(parent.cell_boundary.aabb, (AABB{{123, 0}, {133, 10}}));
}

TEST(PlaceInstance, refuses_unknown_and_outline_less_masters_and_never_slides_against_a_box) {
  MasterFixture f;
  Cell parent("parent");
  Placement box = beside(Anchor::from_aabb({{0, 0}, {200, 10}}), Side::Right, Align::Start, Gap::from_drc(3));
  std::optional<Instance> inst = place_instance(parent, f.lib, f.master, "i0", box);
  ASSERT_TRUE(inst);
  // A box anchor gives 200+3=203 with no slide, since there are no anchor shapes to slide against.
  EXPECT_EQ(inst->translate.x, 203);

  // An id that the library never created is refused.
  EXPECT_FALSE(place_instance(parent, f.lib, CellId::id(99), "x", box));
  CellId bare = f.lib.create_cell("bare");
  f.lib.get_cell(bare)->add_shape_unchecked(L(1), rect(0, 0, 5, 5));
  // A master that has shapes but no cell boundary is refused.
  EXPECT_FALSE(place_instance(parent, f.lib, bare, "x", box));
  Placement nowhere = beside(Anchor::from_cell(*f.lib.get_cell(bare)), Side::Right, Align::Center, Gap::from_aabb(0));
  // An anchor built from that outline-less cell is empty, so this placement is refused too, and
  // the instance count stays at the one success.
  EXPECT_FALSE(place_instance(parent, f.lib, f.master, "x", nowhere));
  EXPECT_EQ(parent.instances.size(), 1u);
}

TEST(Anchor, from_instance_places_every_layer_and_the_outline) {
  MasterFixture f;
  Anchor a = Anchor::from_instance(*f.lib.get_cell(f.master), Translate{100, 0, Orientation::R90});
  const Anchor::Shapes* s = a.as_shapes();
  ASSERT_TRUE(s);
  // R90 maps (x,y) to (-y,x), turning the box (0,0)-(10,10) into (-10,0)-(0,10); the translation
  // by 100 then gives (90,0)-(100,10).
  EXPECT_EQ(s->aabb, (AABB{{90, 0}, {100, 10}}));
  ASSERT_EQ(s->layers.size(), 1u);
  // Each layer's box is transformed the same way as the outline, and the master has only layer 1.
  EXPECT_EQ(s->layers[0].aabb, (AABB{{90, 0}, {100, 10}}));
  // A cell with no outline and no shapes yields the empty box.
  EXPECT_EQ(Anchor::from_instance(Cell("none"), Translate{}).aabb(), AABB::EMPTY);
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// Inter-layer spacing 15: layer 1 holds a triangle and a rectangle, whose
// halos merge into one concave region; the footprint on layer 2 is an L.
Cell concave_halo() {
  Technology tech;
  spacing(tech, L(1), L(2), 15);
  Cell cell("top");
  // Grown by 15, the triangle's halo reaches x=231 and overlaps the rectangle's
  // (222,57)-(314,145), so the two merge into the single concave piece checked below.
  cell.add_shape_unchecked(L(1), Polygon::make({{141, 102}, {216, 102}, {197, 159}}));
  cell.add_shape_unchecked(L(1), rect(237, 72, 299, 130));
  // This shape only makes layer 2 present for the rebuild, far from the footprints.
  cell.add_shape_unchecked(L(2), rect(1000, 1000, 1001, 1001));
  rebuild_interaction_cache(cell, tech);
  return cell;
}

// An L 37 wide and 23 high with arms 5 thick; its box and hull also cover the corner that the L
// itself leaves empty.
const Shape kEll = Polygon::make({{0, 0}, {37, 0}, {37, 5}, {5, 5}, {5, 23}, {0, 23}});

TEST(IsLegalPlacement, concave_footprint_beside_a_concave_halo_is_legal_where_it_meets_no_piece) {
  const Cell cell = concave_halo();
  const Boundary& halo = cell.layers.at(L(2)).interactions.at(L(1)).forbidden;
  ASSERT_EQ(halo.shapes.size(), 1u);
  // The cases below need the merged halo to be one concave polygon, not a union of convex pieces.
  ASSERT_TRUE(halo.shapes[0].polygon().polygon_type().is_concave());
  // The L, its box, its hull and each arm alone are all clear of the halo.
  const Shape clear[] = {kEll, rect(0, 0, 37, 23), Polygon::make({{0, 0}, {37, 0}, {37, 5}, {5, 23}, {0, 23}}),
                         rect(0, 0, 37, 5), rect(0, 0, 5, 23)};
  for (const Shape& f : clear) {
    // The two queries must agree: a legal placement must also report a separated distance.
    EXPECT_TRUE(is_legal_placement(f, Translate{233, 175}, cell, L(2)));
    EXPECT_TRUE(max_legal_translation(f, Translate{233, 175}, cell, L(2)).is_separated());
  }
  // Coming down from (233, 274), the L may travel 129 DBU: legal all the
  // way there, overlapping one DBU after.
  const Proximity p = max_legal_translation(kEll, Translate{233, 274}, cell, L(2));
  ASSERT_TRUE(p.is_separated());
  // The travel toward -y is negative and fractional, and its floored magnitude is the number of
  // whole DBU the L can descend.
  EXPECT_EQ(std::floor(-p.travel_minus.y), 129.0);
  // Every whole step up to that travel must stay legal, not just the end point.
  for (int32_t d = 0; d <= 129; ++d) EXPECT_TRUE(is_legal_placement(kEll, Translate{233, 274 - d}, cell, L(2))) << d;
  EXPECT_FALSE(is_legal_placement(kEll, Translate{233, 274 - 131}, cell, L(2)));
}

// On random concave halos, with random concave and convex footprints: a
// footprint is legal exactly when the distance finds it not overlapping,
// and stays legal along every axis as far as the distance lets it travel.
TEST(IsLegalPlacement, agrees_with_the_distance_on_random_concave_footprints_and_halos) {
  test::Lcg rng(33);
  // at(n) draws an integer below n from the seeded generator, so every run sees the same layouts.
  auto at = [&](int64_t n) { return static_cast<int32_t>(rng.below(static_cast<uint64_t>(n))); };
  auto shape = [&](int32_t x, int32_t y, int32_t s) -> Shape {
    const int32_t w = 5 + at(s), h = 5 + at(s), t = 2 + at(4);
    // The four shape kinds are a rectangle, a triangle, an L with arm thickness t, and a U with
    // two uprights of thickness t on a base; the last two are concave.
    switch (rng.below(4)) {
      case 0:
        return rect(x, y, x + w, y + h);
      case 1:
        return Polygon::make({{x, y}, {x + w, y + at(9)}, {x + at(w), y + h}});
      case 2:
        return Polygon::make({{x, y}, {x + w, y}, {x + w, y + t}, {x + t, y + t}, {x + t, y + h}, {x, y + h}});
      default:
        return Polygon::make({{x, y},
                              {x + w + 2 * t, y},
                              {x + w + 2 * t, y + h},
                              {x + w + t, y + h},
                              {x + w + t, y + t},
                              {x + t, y + t},
                              {x + t, y + h},
                              {x, y + h}});
    }
  };
  size_t concave_footprints = 0, legal = 0, illegal = 0;
  for (int layout = 0; layout < 12; ++layout) {
    Technology tech;
    // A spacing between 5 and 19 changes how far the halos grow and how often they merge.
    spacing(tech, L(1), L(2), 5 + static_cast<uint32_t>(at(15)));
    Cell cell("top");
    // Twelve obstacles up to 84 on a side, with corners drawn from 0..299, so many halos overlap
    // into concave regions.
    for (int k = 0; k < 12; ++k) cell.add_shape_unchecked(L(1), shape(at(300), at(300), 80));
    cell.add_shape_unchecked(L(2), rect(1000, 1000, 1001, 1001));
    rebuild_interaction_cache(cell, tech);
    for (int q = 0; q < 80; ++q) {
      const Shape f = shape(0, 0, 40);
      // Translations from -20 to 319 cover the obstacle area and a margin around it.
      const Translate t{at(340) - 20, at(340) - 20};
      concave_footprints += f.is_polygon() && f.polygon().polygon_type().is_concave();
      const Proximity p = max_legal_translation(f, t, cell, L(2));
      const bool ok = is_legal_placement(f, t, cell, L(2));
      // A touching result counts as legal, because only overlap makes a placement illegal.
      ASSERT_EQ(ok, !p.is_overlapping()) << layout << "/" << q;
      (ok ? legal : illegal) += 1;
      // Only separated results carry travels, so touching ones are skipped here.
      if (!p.is_separated()) continue;
      // Travels toward -x and -y are negative, so they are negated to give distances in all four
      // directions.
      const double travels[] = {p.travel_plus.x, -p.travel_minus.x, p.travel_plus.y, -p.travel_minus.y};
      for (int dir = 0; dir < 4; ++dir) {
        // Infinite and very long travels are skipped, which keeps the check to moves near the
        // obstacles.
        if (!std::isfinite(travels[dir]) || travels[dir] > 400) continue;
        const auto far = static_cast<int32_t>(std::floor(travels[dir]));
        // Both the midpoint and the floored end of each travel must remain legal.
        for (int32_t d : {far / 2, far}) {
          const int32_t dx = dir == 0 ? d : dir == 1 ? -d : 0, dy = dir == 2 ? d : dir == 3 ? -d : 0;
          EXPECT_TRUE(is_legal_placement(f, Translate{t.x + dx, t.y + dy}, cell, L(2)))
              << layout << "/" << q << " dir " << dir << " by " << d;
        }
      }
    }
  }
  // About half the drawn footprints are L or U shapes, so well over 300 of the 960 are concave.
  // The legal and illegal bounds make sure both outcomes are exercised.
  EXPECT_GT(concave_footprints, 300u);
  EXPECT_GT(legal, 100u);
  EXPECT_GT(illegal, 100u);
}

}  // namespace
}  // namespace vemra
