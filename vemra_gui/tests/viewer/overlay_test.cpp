/*
 * Checks the overlay entries the viewer builds from technology rules on single-cell libraries. An
 * intra-layer spacing rule gives one labelled halo for the whole layer, followed by one unlabelled
 * halo per shape. An inter-layer spacing rule gives one entry per side, and an enclosure rule
 * shows the grown inner layer on the outer one and the shrunk outer layer on the inner one. Rules
 * with nothing to show give no entry. The second half builds random layouts and chains of
 * near-touching shapes and compares collect_overlay_entries with collect_overlay_entries_plain
 * entry by entry. Fields and single-shape halos must match exactly, and whole-layer regions must
 * match in area within a slack based on vertex count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geo/boolean.hpp"
#include "geo/ring.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::add_rule;
using testing::quiet_viewer;

// The tests expect these ids to appear in fallback labels as "L<first>:<second>", so kP becomes
// "L1:0".
constexpr LayerId kP{1, 0};
constexpr LayerId kQ{2, 0};
constexpr LayerId kA{3, 0};
constexpr LayerId kB{4, 0};

// One cell without instances holding `shapes`.
Library one_cell(const std::vector<std::pair<LayerId, Shape>>& shapes) {
  Library lib("lib");
  const CellId id = lib.create_cell("c");
  // The shapes go into the cell in the order given, and the per-shape halo checks read
  // overlay_cache in that same order.
  for (const auto& [layer, shape] : shapes) lib.get_cell(id)->add_shape_unchecked(layer, shape);
  return lib;
}

// Folds every polygon's box into AABB::EMPTY, giving one box around the whole entry.
AABB joint_box(const OverlayEntry& e) {
  AABB box = AABB::EMPTY;
  for (const Polygon& p : e.polygons) box = AABB::union_of(box, p.aabb());
  return box;
}

// Allows one unit per coordinate, because the halos compared with this have corners made of arcs.
void expect_box_near(const AABB& got, const AABB& want) {
  EXPECT_NEAR(got.min.x, want.min.x, 1);
  EXPECT_NEAR(got.min.y, want.min.y, 1);
  EXPECT_NEAR(got.max.x, want.max.x, 1);
  EXPECT_NEAR(got.max.y, want.max.y, 1);
}

// The pointers refer into viewer.overlay_cache and keep cache order, so they last only as long as
// the viewer and its cache stay unchanged.
std::vector<const OverlayEntry*> entries_on(const LayoutViewer& viewer, LayerId layer) {
  std::vector<const OverlayEntry*> out;
  for (const OverlayEntry& e : viewer.overlay_cache) {
    if (e.layer == layer) out.push_back(&e);
  }
  return out;
}

TEST(Overlays, intra_spacing_gives_one_layer_halo_then_one_halo_per_shape) {
  Technology tech;
  add_rule(tech, "sp", RuleKind::min_spacing(100), RuleScope::intra(kP));
  const LayoutViewer viewer = quiet_viewer(one_cell({{kP, Rectangle::make({0, 0}, {10, 10})},
                                                     {kP, Rectangle::make({1000, 0}, {1010, 10})},
                                                     {kP, Polygon::make({{0, 500}, {50, 500}, {0, 550}})}}),
                                           tech);
  const Rgba color = viewer.layer_styles.at(kP).color;
  // One whole-layer entry plus one halo for each of the three shapes.
  ASSERT_EQ(viewer.overlay_cache.size(), 4u);
  const OverlayEntry& layer_halo = viewer.overlay_cache[0];
  EXPECT_EQ(layer_halo.label, "L1:0");
  EXPECT_EQ(layer_halo.layer, kP);
  EXPECT_EQ(layer_halo.color, color);
  EXPECT_FALSE(layer_halo.is_enclosure);
  // Together the shapes span (0,0)-(1010,550), and grown by 100 that becomes
  // (-100,-100)-(1110,650).
  expect_box_near(joint_box(layer_halo), AABB{{-100, -100}, {1110, 650}});

  const AABB shape_boxes[] = {{{0, 0}, {10, 10}}, {{1000, 0}, {1010, 10}}, {{0, 500}, {50, 550}}};
  for (size_t i = 0; i < 3; ++i) {
    // Offset by one to skip the whole-layer halo at index 0.
    const OverlayEntry& halo = viewer.overlay_cache[i + 1];
    EXPECT_FALSE(halo.label.has_value());
    EXPECT_EQ(halo.color, color);
    const AABB& s = shape_boxes[i];
    // Rounded corners: the halo reaches the full distance on the axes only.
    const AABB halo_box = joint_box(halo);
    EXPECT_NEAR(halo_box.min.x, s.min.x - 100, 1) << i;
    EXPECT_NEAR(halo_box.min.y, s.min.y - 100, 1) << i;
    EXPECT_GT(halo.polygons[0].vertices().size(), 8u) << "corners are arcs";
  }
}

TEST(Overlays, inter_spacing_labels_each_side_with_the_other_layer_and_adds_no_shape_halos) {
  Technology tech;
  tech.add_layer_def(kQ, "poly", LayerStyle{"poly", Rgba{1, 2, 3, 255}, true, FillStyle::Solid});
  add_rule(tech, "sp", RuleKind::min_spacing(20), RuleScope::inter(kP, kQ));
  const LayoutViewer viewer = quiet_viewer(
      one_cell({{kP, Rectangle::make({0, 0}, {10, 10})}, {kQ, Rectangle::make({100, 0}, {110, 10})}}), tech);
  // One entry per side, with no per-shape halos, unlike the intra-layer case.
  ASSERT_EQ(viewer.overlay_cache.size(), 2u);
  const auto on_p = entries_on(viewer, kP);
  const auto on_q = entries_on(viewer, kQ);
  ASSERT_EQ(on_p.size(), 1u);
  ASSERT_EQ(on_q.size(), 1u);
  // Each side is named after the other layer: Q's style name is "poly", and P has no layer
  // definition, so its label comes from its id.
  EXPECT_EQ(on_p[0]->label, "poly");
  EXPECT_EQ(on_q[0]->label, "L1:0");
  EXPECT_EQ(on_q[0]->color, (Rgba{1, 2, 3, 255}));
  // The Q rectangle (100,0)-(110,10) grown by 20 is (80,-20)-(130,30), so the entry on Q holds Q's
  // own halo in Q's colour.
  expect_box_near(joint_box(*on_q[0]), AABB{{80, -20}, {130, 30}});
}

TEST(Overlays, enclosure_shows_the_grown_inner_on_the_outer_and_the_shrunk_outer_on_the_inner) {
  Technology tech;
  add_rule(tech, "enc", RuleKind::min_enclosure(10), RuleScope::inter(kA, kB));
  const LayoutViewer viewer = quiet_viewer(
      one_cell({{kA, Rectangle::make({-20, -20}, {120, 120})}, {kB, Rectangle::make({0, 0}, {100, 100})}}), tech);
  ASSERT_EQ(viewer.overlay_cache.size(), 2u);
  const auto on_a = entries_on(viewer, kA);
  const auto on_b = entries_on(viewer, kB);
  ASSERT_EQ(on_a.size(), 1u);
  ASSERT_EQ(on_b.size(), 1u);
  EXPECT_TRUE(on_a[0]->is_enclosure);
  EXPECT_EQ(on_a[0]->label, "L4:0");
  EXPECT_EQ(on_a[0]->color, viewer.layer_styles.at(kB).color);
  // B (0,0)-(100,100) grown by 10 and A (-20,-20)-(120,120) shrunk by 10 both give
  // (-10,-10)-(110,110), and both are expected exactly with no rounding tolerance.
  EXPECT_EQ(joint_box(*on_a[0]), (AABB{{-10, -10}, {110, 110}}));
  EXPECT_TRUE(on_b[0]->is_enclosure);
  EXPECT_EQ(on_b[0]->label, "L3:0");
  EXPECT_EQ(on_b[0]->color, viewer.layer_styles.at(kA).color);
  EXPECT_EQ(joint_box(*on_b[0]), (AABB{{-10, -10}, {110, 110}}));

  // Without styles the regions fall back to grey.
  LayoutViewer unstyled = quiet_viewer(
      one_cell({{kA, Rectangle::make({-20, -20}, {120, 120})}, {kB, Rectangle::make({0, 0}, {100, 100})}}), tech);
  // The styles are cleared after construction has already filled overlay_cache, so the entries are
  // collected again below instead of read from the cache.
  unstyled.layer_styles.clear();
  for (const OverlayEntry& e : unstyled.collect_overlay_entries()) EXPECT_EQ(e.color, (Rgba{220, 220, 220, 255}));
}

TEST(Overlays, nothing_for_shrunk_away_disabled_missing_or_path_only_layers) {
  Technology tech;
  add_rule(tech, "enc", RuleKind::min_enclosure(10), RuleScope::inter(kA, kB));
  add_rule(tech, "off", RuleKind::min_spacing(10), RuleScope::intra(kB));
  // Disabling has to succeed, otherwise the single-entry count below would not show that a
  // disabled rule is skipped.
  ASSERT_TRUE(tech.disable_rule("off").ok());
  add_rule(tech, "elsewhere", RuleKind::min_spacing(10), RuleScope::intra(LayerId{9, 9}));
  // kP holds only a path, so this rule adds nothing.
  add_rule(tech, "paths", RuleKind::min_spacing(10), RuleScope::intra(kP));
  // A width rule and a one-layer enclosure rule on B; the count of one shows that neither adds an
  // entry.
  add_rule(tech, "width", RuleKind::min_width(10), RuleScope::intra(kB));
  add_rule(tech, "self_enc", RuleKind::min_enclosure(10), RuleScope::intra(kB));
  const LayoutViewer viewer = quiet_viewer(one_cell({{kA, Rectangle::make({0, 0}, {15, 100})},
                                                     {kB, Rectangle::make({2, 2}, {13, 98})},
                                                     {kP, Path::make({{0, 0}, {100, 0}}, 10, EndStyle::Butt)}}),
                                           tech);
  // Only the grown B on A: A, 15 wide, vanishes when shrunk by 10 per side.
  ASSERT_EQ(viewer.overlay_cache.size(), 1u);
  EXPECT_EQ(viewer.overlay_cache[0].layer, kA);
}

// The fast overlay (layers united before they grow, repeated shapes and
// clusters grown once and moved) against the plain one on random layouts.

double twice_area(const std::vector<Polygon>& polygons) {
  // Adds up the doubled area that ring_twice_area returns for each polygon's vertices, converted
  // to double.
  double sum = 0;
  for (const Polygon& p : polygons)
    sum += static_cast<double>(ring_twice_area<Vertex, &Vertex::x, &Vertex::y>(
        std::span<const Vertex>(p.vertices().data(), p.vertices().size())));
  return sum;
}

// Twice the area covered by exactly one of the two regions (non-zero rule).
double twice_area_apart(const std::vector<Polygon>& a, const std::vector<Polygon>& b) {
  // The symmetric difference is built as a minus b plus b minus a, so the result is near zero only
  // when the two regions cover the same ground.
  return twice_area(run_int(contours_int(a), contours_int(b), BooleanRule::Difference)) +
         twice_area(run_int(contours_int(b), contours_int(a), BooleanRule::Difference));
}

// This total sets the area slack in the fast-against-plain comparison.
size_t vertex_count(const std::vector<Polygon>& polygons) {
  size_t n = 0;
  for (const Polygon& p : polygons) n += p.vertices().size();
  return n;
}

// A random cluster of rectangles and L-shaped polygons near the origin.
std::vector<std::pair<LayerId, Shape>> random_cluster(std::mt19937& rng) {
  // Shapes start within 0..1500 and measure up to 600, so one cluster can stretch over 2100 units.
  std::uniform_int_distribution<int> pos(0, 1500), size(20, 600), count(1, 5), coin(0, 3);
  std::vector<std::pair<LayerId, Shape>> shapes;
  for (int n = count(rng); n > 0; --n) {
    const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    // One shape in four goes on kQ, and the rest go on kP.
    const LayerId layer = coin(rng) == 0 ? kQ : kP;
    // One shape in four is an L, a rectangle with its upper-right part cut away from (cx,cy). For
    // x=y=0 and w=h=300, cx=cy=100, which gives the vertices
    // (0,0),(300,0),(300,100),(100,100),(100,300),(0,300).
    if (coin(rng) == 0) {
      const int cx = x + w / 3, cy = y + h / 3;
      shapes.push_back(
          {layer, Shape(Polygon::make({{x, y}, {x + w, y}, {x + w, cy}, {cx, cy}, {cx, y + h}, {x, y + h}}))});
    } else {
      shapes.push_back({layer, Shape(Rectangle::make({x, y}, {x + w, y + h}))});
    }
  }
  return shapes;
}

// Clusters repeated across the layout, some overlapping their neighbours.
Library random_layout(std::mt19937& rng) {
  // Twelve clusters are placed 1 to 6 times each, anywhere in ±200000.
  std::uniform_int_distribution<int> place(-200000, 200000), copies(1, 6), step(0, 3);
  Library lib("lib");
  const CellId id = lib.create_cell("c");
  Cell& cell = *lib.get_cell(id);
  for (int c = 0; c < 12; ++c) {
    const auto cluster = random_cluster(rng);
    int x = place(rng), y = place(rng);
    for (int k = copies(rng); k > 0; --k) {
      for (const auto& [layer, shape] : cluster) cell.add_shape_unchecked(layer, shape.transform(Translate{x, y}));
      // The next copy far away, next to it, or on top of it.
      const int s = step(rng);
      // A step of 3 leaves x and y unchanged, so the next copy lands exactly on this one. A shift
      // of 1700 is less than a cluster's possible 2100 extent, so copies placed side by side may
      // still overlap.
      if (s == 0)
        x = place(rng), y = place(rng);
      else if (s == 1)
        x += 1700;
      else if (s == 2)
        x += 800, y += 300;
    }
  }
  return lib;
}

// The fast overlay of the viewer's cell against the plain one, entry by entry.
void expect_fast_overlay_like_plain(const LayoutViewer& viewer) {
  const std::vector<OverlayEntry> fast = viewer.collect_overlay_entries();
  const std::vector<OverlayEntry> plain = viewer.collect_overlay_entries_plain();
  // A fatal size check, so the loop below never indexes past either vector.
  ASSERT_EQ(fast.size(), plain.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "entry " << i);
    EXPECT_EQ(fast[i].layer, plain[i].layer);
    EXPECT_EQ(fast[i].label, plain[i].label);
    EXPECT_EQ(fast[i].color, plain[i].color);
    EXPECT_EQ(fast[i].is_enclosure, plain[i].is_enclosure);
    // Entries without a label are the single-shape halos from the intra-layer case.
    if (!fast[i].label) {
      // A single shape's halo moved along is the halo made in place.
      EXPECT_EQ(fast[i].polygons, plain[i].polygons);
      continue;
    }
    // Whole regions: the same area, up to the rounding of a crossing
    // (half a unit along each edge that meets one).
    const double slack = 2.0 * static_cast<double>(vertex_count(fast[i].polygons) + vertex_count(plain[i].polygons));
    EXPECT_LE(twice_area_apart(fast[i].polygons, plain[i].polygons), slack);
    // The totals must also agree within the same slack.
    EXPECT_NEAR(twice_area(fast[i].polygons), twice_area(plain[i].polygons), slack);
  }
}

TEST(OverlayTwin, fast_overlay_covers_the_same_regions_as_the_plain_one_on_random_layouts) {
  // A fixed seed, so a failing round can be reproduced.
  std::mt19937 rng(20261214);
  // Spacing distances run from 1 to 400 and enclosure distances from 1 to 60, drawn fresh for each
  // round.
  std::uniform_int_distribution<uint32_t> spacing(1, 400), enclosure(1, 60);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    Technology tech;
    add_rule(tech, "p.sp", RuleKind::min_spacing(spacing(rng)), RuleScope::intra(kP));
    add_rule(tech, "pq.sp", RuleKind::min_spacing(spacing(rng)), RuleScope::inter(kP, kQ));
    add_rule(tech, "pq.enc", RuleKind::min_enclosure(enclosure(rng)), RuleScope::inter(kP, kQ));
    expect_fast_overlay_like_plain(quiet_viewer(random_layout(rng), tech));
  }
}

// Rows of shapes whose halos join into one long concave ring (some gaps
// wider, splitting the row); rows close enough that their halos may join
// too, enclosing holes.
Library random_chain(std::mt19937& rng, uint32_t distance) {
  std::uniform_int_distribution<int> length(2, 40), width(20, 300), height(20, 300), coin(0, 5);
  // Gaps run from 1 to 2·distance+1, so a gap may fall either just under or just over the
  // 2·distance at which two halos of that distance meet.
  std::uniform_int_distribution<int> gap(1, 2 * static_cast<int>(distance) + 1);
  Library lib("lib");
  const CellId id = lib.create_cell("c");
  Cell& cell = *lib.get_cell(id);
  // coin gives 0..5, so there are 1 to 3 rows.
  const int rows = 1 + coin(rng) % 3;
  for (int row = 0; row < rows; ++row) {
    int x = coin(rng) * 50;
    // Rows start 300+distance apart and shapes are up to 300 tall, so the gap between rows runs
    // from distance up to 280+distance. Row halos join only where that gap is below 2·distance.
    const int y = row * (300 + static_cast<int>(distance));
    for (int n = length(rng); n > 0; --n) {
      const int w = width(rng), h = height(rng);
      if (coin(rng) == 0) {
        const int cx = x + w / 3, cy = y + h / 3;
        cell.add_shape_unchecked(
            kP, Shape(Polygon::make({{x, y}, {x + w, y}, {x + w, cy}, {cx, cy}, {cx, y + h}, {x, y + h}})));
      } else {
        cell.add_shape_unchecked(kP, Shape(Rectangle::make({x, y}, {x + w, y + h})));
      }
      // One gap in six is 3·distance, wider than two halos can bridge, so the row splits there.
      x += w + (coin(rng) == 0 ? 3 * static_cast<int>(distance) : gap(rng));
    }
  }
  return lib;
}

TEST(OverlayTwin, fast_overlay_covers_the_same_regions_as_the_plain_one_on_joined_chains) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<uint32_t> spacing(20, 300);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // The same distance feeds both the rule and the chain generator, so the gaps fall on both
    // sides of the joining threshold.
    const uint32_t distance = spacing(rng);
    Technology tech;
    add_rule(tech, "p.sp", RuleKind::min_spacing(distance), RuleScope::intra(kP));
    expect_fast_overlay_like_plain(quiet_viewer(random_chain(rng, distance), tech));
  }
}

}  // namespace
}  // namespace vemra
