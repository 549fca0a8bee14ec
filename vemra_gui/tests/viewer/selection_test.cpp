/*
 * Checks how LayoutViewer selects a cell, both at construction and through set_selected_cell. The
 * tests cover the exact sequence of log lines, whether a cell with instances is flattened before
 * the rule check, and what happens with unknown ids, an empty library and instance cycles. They
 * also check which top cell is chosen first, how layer styles are filled in and kept across
 * reselection, the order and placement of shapes in shape_cache, and where the displayed cell box
 * comes from. stderr_lines_of captures the viewer's log lines so whole sequences can be compared.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "viewer/layout_viewer.hpp"
#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::add_rule;
using testing::quiet_viewer;
using testing::stderr_lines_of;

constexpr LayerId kM1{1, 0};
constexpr LayerId kM2{2, 0};
// A layer with no definition in the technology, reached only through instances of leaf.
constexpr LayerId kOdd{7, 2};

// top (Id 0): one M1 rectangle and two placements of leaf (Id 1), which holds
// one M1 and one (7, 2) rectangle.
Library two_level_library() {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId leaf = lib.create_cell("leaf");
  lib.get_cell(top)->add_shape_unchecked(kM1, Rectangle::make({0, 0}, {100, 100}));
  lib.get_cell(leaf)->add_shape_unchecked(kM1, Rectangle::make({0, 0}, {10, 20}));
  lib.get_cell(leaf)->add_shape_unchecked(kOdd, Rectangle::make({0, 0}, {5, 5}));
  lib.get_cell(leaf)->cell_boundary.push(Rectangle::make({0, 0}, {10, 20}));
  // Placed through the cell so that its outline takes in the leaf's.
  Cell top_cell = *lib.get_cell(top);
  top_cell.add_instance(Instance{"a", leaf, Translate{1000, 0, Orientation::R0}}, lib);
  // R90 turns leaf's M1 box (0,0)-(10,20) into (-20,0)-(0,10), and the move then places it at
  // (-20,1000)-(0,1010).
  top_cell.add_instance(Instance{"b", leaf, Translate{0, 1000, Orientation::R90}}, lib);
  *lib.get_cell(top) = std::move(top_cell);
  return lib;
}

Technology tech_with_m1_style() {
  Technology tech;
  tech.add_layer_def(kM1, "metal1", LayerStyle{"metal1", Rgba{10, 20, 30, 255}, true, FillStyle::Diagonal});
  return tech;
}

TEST(Selection, cell_with_instances_writes_every_step_in_order) {
  std::optional<LayoutViewer> viewer;
  const auto lines = stderr_lines_of([&] { viewer.emplace(Design(tech_with_m1_style(), two_level_library())); });
  // "5 shapes" is top's own rectangle plus two rectangles from each of the two leaf placements.
  // There are no rules, so the overlay has 0 entries.
  const std::vector<std::string> expected{
      "[viewer] LayoutViewer::new: start (2 cells)",
      "[viewer] set_selected_cell: \"top\"",
      "[viewer] set_selected_cell: ensure_styles_initialized",
      "[viewer] set_selected_cell: rebuild_cache",
      "[viewer] set_selected_cell: flattening cell with instances...",
      "[viewer] set_selected_cell: flatten done (5 shapes)",
      "[viewer] set_selected_cell: running DRC...",
      fmt::format("[viewer] set_selected_cell: DRC done ({} violations)", viewer->drc_result->violations.size()),
      "[viewer] set_selected_cell: building overlay cache...",
      "[viewer] set_selected_cell: overlay cache done (0 entries)",
  };
  EXPECT_EQ(lines, expected);
  // top was created first, so it has id 0.
  EXPECT_EQ(viewer->selected_cell, CellId::id(0));
  ASSERT_TRUE(viewer->flattened_cell.has_value());
  // The flat copy holds every shape directly and has no instances left.
  EXPECT_TRUE(viewer->flattened_cell->instances.empty());
  EXPECT_TRUE(viewer->halo_layers.empty());
}

TEST(Selection, cell_without_instances_is_checked_without_flattening) {
  LayoutViewer viewer = quiet_viewer(two_level_library(), tech_with_m1_style());
  // Selections are set beforehand so the test can show that changing cell clears them.
  viewer.selected_shape = 0;
  viewer.selected_violation = 0;
  const auto lines = stderr_lines_of([&] { viewer.set_selected_cell(CellId::id(1)); });
  const std::vector<std::string> expected{
      "[viewer] set_selected_cell: \"leaf\"",
      "[viewer] set_selected_cell: ensure_styles_initialized",
      "[viewer] set_selected_cell: rebuild_cache",
      "[viewer] set_selected_cell: running DRC...",
      "[viewer] set_selected_cell: DRC done",
      "[viewer] set_selected_cell: building overlay cache...",
      "[viewer] set_selected_cell: overlay cache done (0 entries)",
  };
  // leaf has no instances, so the flatten lines are missing and "DRC done" is logged without a
  // count.
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(viewer.flattened_cell.has_value());
  EXPECT_TRUE(viewer.drc_result.has_value());
  EXPECT_FALSE(viewer.selected_shape.has_value());
  EXPECT_FALSE(viewer.selected_violation.has_value());
  // leaf's own M1 and (7, 2) rectangles.
  EXPECT_EQ(viewer.shape_cache.size(), 2u);
}

TEST(Selection, unknown_id_is_recorded_with_empty_caches) {
  LayoutViewer viewer = quiet_viewer(two_level_library());
  const auto lines = stderr_lines_of([&] { viewer.set_selected_cell(CellId::id(7)); });
  ASSERT_FALSE(lines.empty());
  // An unknown id is printed in Id(n) form, because there is no cell name to show.
  EXPECT_EQ(lines.front(), "[viewer] set_selected_cell: \"Id(7)\"");
  EXPECT_EQ(lines.size(), 7u);
  // Without a cell, "DRC done" carries no count, and drc_result stays empty below.
  EXPECT_EQ(lines[4], "[viewer] set_selected_cell: DRC done");
  EXPECT_EQ(lines.back(), "[viewer] set_selected_cell: overlay cache done (0 entries)");
  // The unknown id is still recorded as the selection, even though every cache is empty.
  EXPECT_EQ(viewer.selected_cell, CellId::id(7));
  EXPECT_TRUE(viewer.shape_cache.empty());
  EXPECT_FALSE(viewer.flattened_cell.has_value());
  EXPECT_FALSE(viewer.drc_result.has_value());
  EXPECT_TRUE(viewer.overlay_cache.empty());
}

TEST(Selection, empty_library_selects_nothing) {
  std::optional<LayoutViewer> viewer;
  const auto lines = stderr_lines_of([&] { viewer.emplace(Design(Technology(), Library("none"))); });
  // With no top cell, set_selected_cell is never reached, so only the start line is logged.
  EXPECT_EQ(lines, (std::vector<std::string>{"[viewer] LayoutViewer::new: start (0 cells)"}));
  EXPECT_TRUE(viewer->top_cells.empty());
  EXPECT_FALSE(viewer->selected_cell.has_value());
  EXPECT_TRUE(viewer->shape_cache.empty());
  EXPECT_TRUE(viewer->layer_styles.empty());
  EXPECT_FALSE(viewer->drc_result.has_value());
}

TEST(Selection, construction_selects_the_lowest_top_cell) {
  Library lib("lib");
  for (uint32_t n : {5u, 2u}) {
    Cell cell(fmt::format("c{}", n));
    cell.id = CellId::id(n);
    (void)lib.add_cell(std::move(cell));
  }
  const LayoutViewer viewer = quiet_viewer(std::move(lib));
  // top_cells comes back in ascending id order, and the lowest one is selected.
  EXPECT_EQ(viewer.top_cells, (std::vector<CellId>{CellId::id(2), CellId::id(5)}));
  EXPECT_EQ(viewer.selected_cell, CellId::id(2));
}

TEST(Selection, styles_cover_the_whole_tree_and_earlier_changes_survive) {
  LayoutViewer viewer = quiet_viewer(two_level_library(), tech_with_m1_style());
  // One style for M1 from the technology and one for (7, 2), found in the instantiated leaf.
  ASSERT_EQ(viewer.layer_styles.size(), 2u);
  // A layer of an instantiated cell, unknown to the technology.
  EXPECT_EQ(viewer.layer_styles.at(kOdd), (LayerStyle{"Layer 7:2", Rgba{190, 195, 85, 255}, true, FillStyle::Solid}));
  EXPECT_EQ(viewer.layer_styles.at(kM1).name, "metal1");
  EXPECT_EQ(viewer.layer_styles.at(kM1).fill, FillStyle::Diagonal);

  // A change to a style made before reselecting must survive moving to leaf and back to top.
  viewer.layer_styles.at(kOdd).visible = false;
  (void)stderr_lines_of([&] {
    viewer.set_selected_cell(CellId::id(1));
    viewer.set_selected_cell(CellId::id(0));
  });
  EXPECT_FALSE(viewer.layer_styles.at(kOdd).visible);
}

TEST(Selection, shape_cache_holds_own_shapes_first_then_placed_instances) {
  LayoutViewer viewer = quiet_viewer(two_level_library());
  std::vector<AABB> boxes;
  for (const CachedShape& s : viewer.shape_cache) {
    if (s.layer == kM1) boxes.push_back(s.shape.aabb());
  }
  // Own shape, then instance "a" moved by 1000 in x, then "b" turned by 90°
  // and moved by 1000 in y.
  EXPECT_EQ(boxes,
            (std::vector<AABB>{AABB{{0, 0}, {100, 100}}, AABB{{1000, 0}, {1010, 20}}, AABB{{-20, 1000}, {0, 1010}}}));

  // Without instance origins only the own shapes remain, and index 0 still
  // names the same shape.
  viewer.selected_shape = 0;
  viewer.show_instance_origins = false;
  viewer.shape_cache.clear();
  // Rebuilt directly, without set_selected_cell, so flattened_cell and the rule-check result from
  // construction stay as they were.
  viewer.recursive_build_cache(*viewer.selected_cell, Translate{});
  ASSERT_EQ(viewer.shape_cache.size(), 1u);
  EXPECT_EQ(viewer.shape_cache[0].shape.aabb(), (AABB{{0, 0}, {100, 100}}));
  // Rule check and overlays still describe the flattened cell.
  EXPECT_TRUE(viewer.flattened_cell.has_value());
}

TEST(Selection, instance_cycle_is_refused_and_the_library_cell_checked) {
  Library lib("lib");
  const CellId a = lib.create_cell("a");
  const CellId b = lib.create_cell("b");
  const CellId self = lib.create_cell("self");
  lib.get_cell(a)->add_shape_unchecked(kM1, Rectangle::make({0, 0}, {10, 10}));
  lib.get_cell(b)->add_shape_unchecked(kM2, Rectangle::make({0, 0}, {20, 20}));
  lib.get_cell(a)->instances.push_back(Instance{"to_b", b, Translate{100, 0, Orientation::R0}});
  lib.get_cell(b)->instances.push_back(Instance{"to_a", a, Translate{100, 0, Orientation::R0}});
  lib.get_cell(self)->add_shape_unchecked(kM1, Rectangle::make({0, 0}, {1, 1}));
  lib.get_cell(self)->instances.push_back(Instance{"me", self, Translate{}});

  std::optional<LayoutViewer> viewer;
  const auto lines = stderr_lines_of([&] { viewer.emplace(Design(Technology(), std::move(lib))); });
  // a and b form a cycle and self places itself; a is selected, and it has the lowest id.
  EXPECT_EQ(viewer->selected_cell, a);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5],
            "[viewer] set_selected_cell: flatten refused: instance cycle: 'a' (Id(0)) -> 'b' (Id(1)) -> "
            "'a' (Id(0))");
  // Flattening was refused, so the check runs on the library cell and its "DRC done" line has no
  // count.
  EXPECT_EQ(lines[7], "[viewer] set_selected_cell: DRC done");
  EXPECT_FALSE(viewer->flattened_cell.has_value());
  EXPECT_TRUE(viewer->drc_result.has_value());
  // a's own shape and b's, placed; b's instance of a is on the path and skipped.
  ASSERT_EQ(viewer->shape_cache.size(), 2u);
  // b's box (0,0)-(20,20) moved 100 in x.
  EXPECT_EQ(viewer->shape_cache[1].shape.aabb(), (AABB{{100, 0}, {120, 20}}));

  (void)stderr_lines_of([&] { viewer->set_selected_cell(self); });
  // self's instance of itself is skipped, so only its own rectangle remains.
  EXPECT_EQ(viewer->shape_cache.size(), 1u);
  EXPECT_FALSE(viewer->flattened_cell.has_value());
}

TEST(Selection, repeated_master_is_expanded_each_time_it_is_placed) {
  // A diamond (top -> l, r; l, r -> leaf) is no cycle: leaf appears twice.
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId l = lib.create_cell("l");
  const CellId r = lib.create_cell("r");
  const CellId leaf = lib.create_cell("leaf");
  lib.get_cell(leaf)->add_shape_unchecked(kM1, Rectangle::make({0, 0}, {1, 1}));
  lib.get_cell(top)->instances = {Instance{"l", l, Translate{10, 0}}, Instance{"r", r, Translate{20, 0}}};
  lib.get_cell(l)->instances = {Instance{"x", leaf, Translate{}}};
  lib.get_cell(r)->instances = {Instance{"x", leaf, Translate{0, 5}}};
  const LayoutViewer viewer = quiet_viewer(std::move(lib));
  ASSERT_EQ(viewer.shape_cache.size(), 2u);
  // leaf reached through l sits at (10,0)+(0,0).
  EXPECT_EQ(viewer.shape_cache[0].shape.aabb().min, (Vertex{10, 0}));
  // leaf reached through r sits at (20,0)+(0,5) = (20,5).
  EXPECT_EQ(viewer.shape_cache[1].shape.aabb().min, (Vertex{20, 5}));
}

TEST(Selection, displayed_cell_box_comes_from_the_library_cell_not_the_flat_copy) {
  Technology tech;
  add_rule(tech, "sp", RuleKind::min_spacing(50), RuleScope::intra(kM1));
  const LayoutViewer viewer = quiet_viewer(two_level_library(), tech);
  ASSERT_TRUE(viewer.flattened_cell.has_value());
  // The flat copy gives an empty bounded box, so the non-empty box below cannot come from it.
  EXPECT_EQ(drc_bounded_aabb(*viewer.flattened_cell, viewer.design.technology().rules()), AABB::EMPTY);
  // Outline: the two placed leaf outlines; M1 of top grown by 50.
  EXPECT_EQ(viewer.displayed_cell_box(), (AABB{{-50, -50}, {1010, 1010}}));
}

}  // namespace
}  // namespace vemra
