/*
 * Tests how rebuild_interaction_cache fills each layer's interaction cache from the technology's
 * spacing and enclosure rules, and how is_legal_placement then judges candidate shapes against it.
 * Spacing rules give a forbidden halo of the other layer's shapes grown by the threshold.
 * Enclosure rules give the inner layer a forbidden ring (clip box less the outer layer shrunk by
 * the margin) and give the outer layer a required region around inner shapes. The cache is rebuilt
 * only when the rules version or cell version differs from the stamps it was built with. The last
 * tests exercise enclosure_clip_rect and enclosure_complement directly, including saturation and a
 * shrunk outline that rounds into a ring running back along itself.
 */
#include "insertion/interaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "geo/printers.hpp"
#include "geo/region_pieces.hpp"
#include "insertion/placement.hpp"
#include "support/areas.hpp"
#include "support/regions.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::add;
using test::enclosure;
using test::intra_spacing;
using test::L;
using test::rect;
using test::spacing;
using test::twice_area;

// A default Translate for every legality check in these tests.
const Translate kHere{};

// Reads only the cached interactions, so every caller must have run rebuild_interaction_cache on
// the cell since its last change.
bool legal(const Cell& cell, LayerId layer, const Shape& s) {
  return is_legal_placement(s, kHere, cell, layer);
}

// Whether any member of the region holds a hole (a clockwise polygon).
bool has_hole_members(const Boundary& b) {
  // Rectangles and other non-polygon shapes give a null as_polygon and are skipped, so only
  // clockwise polygons count as holes.
  for (const Shape& s : b.shapes) {
    if (const Polygon* p = s.as_polygon(); p && is_clockwise(*p)) return true;
  }
  return false;
}

TEST(InteractionRebuild, spacing_halos_appear_once_both_layers_have_shapes) {
  Technology tech;
  spacing(tech, L(1), L(2), 50);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  rebuild_interaction_cache(cell, tech);
  // With layer 2 absent, the spacing rule has no second layer to bind, so no entry is made.
  EXPECT_TRUE(cell.layers.at(L(1)).interactions.empty());

  cell.add_shape_unchecked(L(2), rect(500, 500, 510, 510));
  rebuild_interaction_cache(cell, tech);
  EXPECT_EQ(cell.layers.at(L(1)).interactions.count(L(2)), 1u);
  const Boundary& halo = cell.layers.at(L(2)).interactions.at(L(1)).forbidden;
  ASSERT_EQ(halo.shapes.size(), 1u);
  // The halo is layer 1's box 0..100 grown by the threshold 50 on each side, giving -50..150.
  EXPECT_EQ(halo.aabb, (AABB{{-50, -50}, {150, 150}}));
  EXPECT_TRUE(cell.layers.at(L(2)).interactions.at(L(1)).required.shapes.empty());
  // The stamps record the versions the cache was built against; a later rebuild compares them to
  // decide whether to run.
  EXPECT_EQ(cell.layers.at(L(2)).rules_stamp, tech.rules_version());
  EXPECT_EQ(cell.layers.at(L(2)).cell_stamp, cell.version);
}

TEST(InteractionRebuild, runs_again_only_after_a_change_of_rules_or_geometry) {
  Technology tech;
  spacing(tech, L(1), L(2), 50);
  add(tech, RuleKind::min_width(5), RuleScope::intra(L(9)));  // something to disable
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  cell.add_shape_unchecked(L(2), rect(500, 500, 510, 510));
  rebuild_interaction_cache(cell, tech);

  // A fresh layer is not rebuilt: what was taken out stays out.
  cell.layers.edit_at(L(2)).interactions.clear();
  // Stamps still match rules_version and cell.version, so the cleared entries are not restored.
  rebuild_interaction_cache(cell, tech);
  EXPECT_TRUE(cell.layers.at(L(2)).interactions.empty());

  // Any change of the rule table makes every layer stale.
  ASSERT_TRUE(tech.disable_rule("rule1").ok());
  rebuild_interaction_cache(cell, tech);
  EXPECT_EQ(cell.layers.at(L(2)).interactions.count(L(1)), 1u);

  // So does any new shape.
  cell.layers.edit_at(L(2)).interactions.clear();
  // Adding any shape, even on an unrelated layer, bumps cell.version.
  cell.add_shape_unchecked(L(3), rect(0, 0, 1, 1));
  rebuild_interaction_cache(cell, tech);
  EXPECT_EQ(cell.layers.at(L(2)).interactions.count(L(1)), 1u);
}

TEST(InteractionRebuild, disabled_rules_intra_layer_enclosure_and_other_kinds_give_nothing) {
  Technology tech;
  spacing(tech, L(1), L(2), 50);
  ASSERT_TRUE(tech.disable_rule("rule0").ok());
  add(tech, RuleKind::min_enclosure(10), RuleScope::intra(L(1)));
  add(tech, RuleKind::min_width(10), RuleScope::inter(L(1), L(2)));
  add(tech, RuleKind::min_notch(10), RuleScope::inter(L(1), L(2)));
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  cell.add_shape_unchecked(L(2), rect(500, 500, 510, 510));
  rebuild_interaction_cache(cell, tech);
  EXPECT_TRUE(cell.layers.at(L(1)).interactions.empty());
  EXPECT_TRUE(cell.layers.at(L(2)).interactions.empty());
  // The stamp is updated even though every rule gave nothing, so the next rebuild is skipped.
  EXPECT_EQ(cell.layers.at(L(1)).rules_stamp, tech.rules_version());
}

TEST(InteractionRebuild, same_layer_spacing_constrains_placement) {
  Technology tech;
  intra_spacing(tech, L(1), 100);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  rebuild_interaction_cache(cell, tech);
  const Boundary& halo = cell.layers.at(L(1)).interactions.at(L(1)).forbidden;
  EXPECT_EQ(halo.aabb, (AABB{{-100, -100}, {200, 200}}));
  // The halo spans -100..200; a shape starting at x=150 lies inside it.
  EXPECT_FALSE(legal(cell, L(1), rect(150, 0, 160, 10)));  // 50 away
  // Touching the halo's edge is allowed; only overlap with its interior is illegal.
  EXPECT_TRUE(legal(cell, L(1), rect(200, 0, 210, 10)));   // flush with the halo
}

TEST(InteractionRebuild, a_threshold_beyond_the_signed_range_clamps_instead_of_wrapping) {
  Technology tech;
  // 3000000000 exceeds INT32_MAX; wrapped to a negative value the halo would shrink instead of
  // covering the point a million units away.
  spacing(tech, L(1), L(2), 3000000000u);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 10, 10));
  cell.add_shape_unchecked(L(2), rect(0, 0, 1, 1));
  rebuild_interaction_cache(cell, tech);
  EXPECT_FALSE(legal(cell, L(2), rect(1000000, 1000000, 1000010, 1000010)));
}

// Enclosure of layer 2 (inner) by layer 1 (outer) with margin 10.
struct EnclosureCase {
  const char* what;
  Shape via;
  bool legal;
};

// Streams each case's label so a failing case is named in the output.
void expect_vias(const Cell& cell, const std::vector<EnclosureCase>& cases) {
  for (const EnclosureCase& c : cases) EXPECT_EQ(legal(cell, L(2), c.via), c.legal) << c.what;
}

TEST(EnclosureRegion, vias_inside_the_outer_layer_by_the_margin_are_legal) {
  Technology tech;
  enclosure(tech, L(1), L(2), 10);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  // Layer 2 must exist for the enclosure entry to be made, as the first test shows for spacing.
  cell.layers.edit_or_create(L(2));  // present, still empty
  rebuild_interaction_cache(cell, tech);
  const Boundary& ring = cell.layers.at(L(2)).interactions.at(L(1)).forbidden;
  // The ring's box is layer 1's box grown by the margin, -10..110; its inside edge is layer 1
  // shrunk to 10..90.
  EXPECT_EQ(ring.aabb, (AABB{{-10, -10}, {110, 110}}));
  EXPECT_FALSE(has_hole_members(ring));
  // Outside the clip box the ring does not reach, so vias there are not constrained by this rule.
  expect_vias(cell, {
                        {"well inside", rect(20, 20, 30, 30), true},
                        {"at exactly the margin", rect(10, 10, 20, 20), true},
                        {"one short of the margin", rect(9, 10, 19, 20), false},
                        {"across the outer edge", rect(5, 5, 15, 15), false},
                        {"far outside the outer box", rect(500, 500, 510, 510), true},
                    });
}

TEST(EnclosureRegion, an_outer_shape_narrower_than_twice_the_margin_forbids_its_whole_clip) {
  Technology tech;
  enclosure(tech, L(1), L(2), 10);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 15, 100));
  cell.layers.edit_or_create(L(2));
  rebuild_interaction_cache(cell, tech);
  const Boundary& clip = cell.layers.at(L(2)).interactions.at(L(1)).forbidden;
  // Shrinking the 15-wide strip by 10 on each side leaves nothing, so the forbidden clip is the
  // whole box -10..25 by -10..110.
  EXPECT_EQ(clip.aabb, (AABB{{-10, -10}, {25, 110}}));
  expect_vias(cell, {{"centred in the strip", rect(6, 45, 9, 55), false}});
}

TEST(EnclosureRegion, abutting_outer_shapes_enclose_across_their_common_edge) {
  Technology tech;
  enclosure(tech, L(1), L(2), 10);
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 50, 100));
  cell.add_shape_unchecked(L(1), rect(50, 0, 100, 100));
  cell.layers.edit_or_create(L(2));
  rebuild_interaction_cache(cell, tech);
  // The two shapes count as their union, shrunk to 10..90, so x=45..55 is inside; x=95..99 passes
  // the shrunk edge at 90.
  expect_vias(cell, {
                        {"across the common edge", rect(45, 45, 55, 55), true},
                        {"too near the outer edge", rect(95, 45, 99, 55), false},
                    });
}

TEST(EnclosureRegion, a_via_in_a_hole_of_the_outer_layer_is_not_enclosed) {
  Technology tech;
  enclosure(tech, L(1), L(2), 10);
  Cell cell("top");
  // A frame (0,0)-(200,200) around the hole (50,50)-(150,150).
  for (const Shape& s : {rect(0, 0, 200, 50), rect(0, 150, 200, 200), rect(0, 0, 50, 200), rect(150, 0, 200, 200)})
    cell.add_shape_unchecked(L(1), s);
  // Joins the overlapping bars before the cache is built.
  cell.compact_boundaries();
  cell.layers.edit_or_create(L(2));
  rebuild_interaction_cache(cell, tech);
  EXPECT_FALSE(has_hole_members(cell.layers.at(L(2)).interactions.at(L(1)).forbidden));
  // Layer 1 shrunk by 10 spans 10..190 less the hole grown to 40..160, so x=20..30 fits while
  // x=35..45 crosses 40.
  expect_vias(cell, {
                        {"in the frame", rect(20, 90, 30, 100), true},
                        {"in the hole", rect(95, 95, 105, 105), false},
                        {"in the frame, too near the hole", rect(35, 90, 45, 100), false},
                    });
}

TEST(RequiredRegion, binds_only_a_footprint_that_reaches_into_it) {
  Technology tech;
  enclosure(tech, L(1), L(2), 10);
  Cell cell("top");
  cell.add_shape_unchecked(L(2), rect(50, 50, 60, 60));
  cell.layers.edit_or_create(L(1));
  rebuild_interaction_cache(cell, tech);
  const Boundary& required = cell.layers.at(L(1)).interactions.at(L(2)).required;
  // The required region is the via 50..60 grown by the margin 10, giving 40..70.
  EXPECT_EQ(required.aabb, (AABB{{40, 40}, {70, 70}}));
  struct Case {
    const char* what;
    Shape metal;
    bool legal;
  } cases[] = {
      {"elsewhere on the layer", rect(500, 500, 600, 600), true},
      {"covering the enclosure", rect(0, 0, 100, 100), true},
      {"sharing only an edge with it", rect(70, 0, 100, 100), true},
      {"reaching in without covering", rect(45, 0, 65, 100), false},
  };
  // A metal shape either stays clear of the required region, touches only its edge, or covers it
  // all; partial reach is illegal.
  for (const Case& c : cases) EXPECT_EQ(legal(cell, L(1), c.metal), c.legal) << c.what;
}

TEST(SpacingRegion, a_shape_inside_a_holed_frame_sees_the_hole) {
  Technology tech;
  spacing(tech, L(1), L(2), 5);
  Cell cell("top");
  for (const Shape& s : {rect(0, 0, 100, 10), rect(0, 90, 100, 100), rect(0, 0, 10, 100), rect(90, 0, 100, 100)})
    cell.add_shape_unchecked(L(1), s);
  // Joins the four bars before the cache is built.
  cell.compact_boundaries();
  cell.add_shape_unchecked(L(2), rect(500, 500, 510, 510));
  rebuild_interaction_cache(cell, tech);
  EXPECT_FALSE(has_hole_members(cell.layers.at(L(2)).interactions.at(L(1)).forbidden));
  EXPECT_TRUE(legal(cell, L(2), rect(45, 45, 55, 55)));
  // The hole 10..90 shrinks by the spacing 5 to 15..85 inside the halo, so x=15 touches the halo
  // and x=12 is 2 short.
  EXPECT_TRUE(legal(cell, L(2), rect(15, 45, 25, 55)));   // flush with the halo
  EXPECT_FALSE(legal(cell, L(2), rect(12, 45, 22, 55)));  // 2 from the inner edge
}

TEST(EnclosureClipRect, takes_the_first_non_empty_box_grown_by_the_margin_with_saturation) {
  const AABB a{{0, 0}, {10, 20}};
  const AABB b{{100, 100}, {110, 110}};
  auto box_of = [](const std::optional<Polygon>& p) { return p ? p->aabb() : AABB::EMPTY; };
  // Box a grown by 5 on each side; b is ignored because a is non-empty.
  EXPECT_EQ(box_of(enclosure_clip_rect(a, b, 5)), (AABB{{-5, -5}, {15, 25}}));
  EXPECT_EQ(box_of(enclosure_clip_rect(AABB::EMPTY, b, 5)), (AABB{{95, 95}, {115, 115}}));
  EXPECT_FALSE(enclosure_clip_rect(AABB::EMPTY, AABB::EMPTY, 5).has_value());
  const AABB edge{{INT32_MIN + 1, 0}, {INT32_MAX - 1, 0}};
  // INT32_MIN+1 less 10 and INT32_MAX-1 plus 10 saturate at the int32 limits instead of wrapping.
  EXPECT_EQ(box_of(enclosure_clip_rect(edge, b, 10)), (AABB{{INT32_MIN, -10}, {INT32_MAX, 10}}));
  // Counter-clockwise, lower left first.
  std::optional<Polygon> p = enclosure_clip_rect(a, b, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->vertices()[0], (Vertex{-1, -1}));
  EXPECT_EQ(p->vertices()[1], (Vertex{11, -1}));
}

TEST(EnclosureComplement, nothing_for_an_empty_outer_layer) {
  // An empty outer layer gives no region at all.
  EXPECT_FALSE(enclosure_complement(Boundary{}, 10, AABB::EMPTY).has_value());
}

// A slanted outline whose shrunk ring rounds back to one that runs back
// along itself (a spike on y = 5). The difference takes the rounded ring as
// its non-zero union does; no polygon is made of it, whose triangulation
// fails and says so on stderr.
TEST(EnclosureComplement, an_outline_that_rounds_running_back_counts_as_its_union_and_quietly) {
  const std::vector<Vertex> outline = {{4, 15}, {1, 3}, {11, 6}, {1, 2}, {16, 5}};
  const std::vector<PolygonF64> shrunk = offset_region({outline}, -1.0);
  // Guards that this outline still rounds to an unsound ring; otherwise the test would no longer
  // cover that case.
  ASSERT_FALSE(round_rings(shrunk).sound);  // still the case it stands for
  Boundary outer;
  outer.push(Shape(Polygon::make(outline)));

  // Captures stderr to check that enclosure_complement writes nothing while handling the rounded
  // ring.
  testing::internal::CaptureStderr();
  const std::optional<Boundary> region = enclosure_complement(outer, 1, AABB::EMPTY);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(region);
  // Against the clip less the mended rings, pieced as regions are (cutting
  // out holes puts points on the grid too).
  const ContourInt clip = {{0, 1}, {17, 1}, {17, 16}, {0, 16}};
  Boundary pieced;
  for (Polygon& p : run_int({clip}, contours_int(rounded_polygons(shrunk)), BooleanRule::Difference))
    pieced.push(Shape(std::move(p)));
  pieced.compact();
  split_holes(pieced);
  auto contours = [](const Boundary& b) {
    std::vector<ContourInt> out;
    // Assumes every shape in the region is a polygon, since polygon() is called without checking.
    for (const Shape& s : b.shapes) out.emplace_back(s.polygon().vertices().begin(), s.polygon().vertices().end());
    return out;
  };
  const std::vector<ContourInt> got = contours(*region), want = contours(pieced);
  // A non-zero area guards against both regions being empty, which would make the two differences
  // below pass trivially.
  EXPECT_GT(twice_area(run_int(got, {}, BooleanRule::SubjectUnion)), 0);
  // Zero area in both differences means the regions cover the same ground, however their pieces
  // are cut.
  EXPECT_EQ(twice_area(run_int(got, want, BooleanRule::Difference)), 0);
  EXPECT_EQ(twice_area(run_int(want, got, BooleanRule::Difference)), 0);
}

}  // namespace
}  // namespace vemra
