/*
 * Checks three helpers of the layout viewer. drc_bounded_aabb grows each layer's box by the
 * largest enabled rule margin that applies to it and unites the results with the cell outline.
 * find_top_cells lists the cells that no other cell instantiates, and default_layer_style gives a
 * layer its name and colour. Cases are built with unchecked shape adds and hand-set cell ids, and
 * they compare whole boxes, id lists or styles.
 */
#include <gtest/gtest.h>

#include "viewer/layout_viewer.hpp"

namespace vemra {
namespace {

constexpr LayerId kMetal{1, 0};
constexpr LayerId kVia{2, 0};
constexpr LayerId kPoly{3, 0};

// Wraps a rule named r with error severity; enabled defaults to true.
RuleEntry rule(RuleKind kind, RuleScope scope, bool enabled = true) {
  return RuleEntry{DRCRule{"r", "", kind, scope, Severity::Error}, enabled};
}

// The outline (0,0)-(100,100) holds metal (10,10)-(90,90) and via (40,40)-(60,60). Poly
// (95,0)-(100,5) sits in the outline's corner, so growth of it shows on two sides.
Cell cell_with_outline() {
  Cell cell("c");
  cell.cell_boundary.push(Rectangle::make({0, 0}, {100, 100}));
  cell.add_shape_unchecked(kMetal, Rectangle::make({10, 10}, {90, 90}));
  cell.add_shape_unchecked(kVia, Rectangle::make({40, 40}, {60, 60}));
  cell.add_shape_unchecked(kPoly, Rectangle::make({95, 0}, {100, 5}));
  return cell;
}

TEST(DrcBoundedAabb, grows_each_layer_by_its_largest_margin_and_unites_with_the_outline) {
  struct Case {
    const char* what;
    std::vector<RuleEntry> rules;
    AABB expected;
  };
  const AABB outline{{0, 0}, {100, 100}};
  // Inter spacing 100 grows via to (-60,-60)-(160,160) and poly to (-5,-100)-(200,105), so the
  // union is (-60,-100)-(200,160). Enclosure 50 grows only poly, the second layer of the scope, to
  // (45,-50)-(150,55), which gives (0,-50)-(150,100).
  const Case cases[] = {
      {"no rules", {}, outline},
      {"intra spacing on metal",
       {rule(RuleKind::min_spacing(30), RuleScope::intra(kMetal))},
       AABB{{-20, -20}, {120, 120}}},
      {"largest of two",
       {rule(RuleKind::min_spacing(15), RuleScope::intra(kMetal)),
        rule(RuleKind::min_spacing(30), RuleScope::intra(kMetal)),
        rule(RuleKind::min_spacing(20), RuleScope::intra(kMetal))},
       AABB{{-20, -20}, {120, 120}}},
      {"inter spacing grows both layers",
       {rule(RuleKind::min_spacing(100), RuleScope::inter(kVia, kPoly))},
       AABB{{-60, -100}, {200, 160}}},
      {"enclosure grows only the enclosed layer",
       {rule(RuleKind::min_enclosure(50), RuleScope::inter(kVia, kPoly))},
       AABB{{0, -50}, {150, 100}}},
      {"intra enclosure, width, disabled and zero add nothing",
       {rule(RuleKind::min_enclosure(500), RuleScope::intra(kMetal)),
        rule(RuleKind::min_width(500), RuleScope::intra(kMetal)),
        rule(RuleKind::min_spacing(500), RuleScope::intra(kMetal), false),
        rule(RuleKind::min_spacing(0), RuleScope::intra(kVia))},
       outline},
      {"a layer the cell lacks", {rule(RuleKind::min_spacing(500), RuleScope::intra(LayerId{9, 9}))}, outline},
  };
  const Cell cell = cell_with_outline();
  for (const Case& c : cases) EXPECT_EQ(drc_bounded_aabb(cell, c.rules), c.expected) << c.what;
}

// Without a boundary the result is AABB::EMPTY, even though metal has a shape and a spacing rule.
TEST(DrcBoundedAabb, empty_outline_stays_empty_whatever_the_layers_hold) {
  Cell cell("flat");
  cell.add_shape_unchecked(kMetal, Rectangle::make({0, 0}, {10, 10}));
  const std::vector<RuleEntry> rules{rule(RuleKind::min_spacing(30), RuleScope::intra(kMetal))};
  EXPECT_EQ(drc_bounded_aabb(cell, rules), AABB::EMPTY);
}

TEST(DrcBoundedAabb, inverted_layer_box_is_united_ungrown_and_growth_wraps) {
  Cell cell("c");
  cell.cell_boundary.push(Rectangle::make({0, 0}, {10, 10}));
  // A rectangle given with its corners swapped has an inverted box.
  cell.add_shape_unchecked(kMetal, Rectangle::make({50, 50}, {40, 40}));
  // 2147483600 + 100 passes 2147483647, so the grown via max.x wraps negative while its min
  // becomes (-100,-100) and its max.y 105. The inverted metal box is united without growth, and
  // its max (40,40) supplies the final max.x of 40.
  cell.add_shape_unchecked(kVia, Rectangle::make({0, 0}, {2147483600, 5}));
  const std::vector<RuleEntry> rules{rule(RuleKind::min_spacing(100), RuleScope::intra(kMetal)),
                                     rule(RuleKind::min_spacing(100), RuleScope::intra(kVia))};
  // The via box's max.x wraps past 2^31 - 1 and no longer widens the union.
  EXPECT_EQ(drc_bounded_aabb(cell, rules), (AABB{{-100, -100}, {40, 105}}));
}

// Cell 3 is instantiated by five, and the ghost instance names an id the library lacks. Only 2 and
// 5 remain, and they come back ascending although five was added first.
TEST(TopCells, uninstantiated_cells_in_ascending_id_order) {
  Library lib("lib");
  Cell five("five");
  five.id = CellId::id(5);
  Cell two("two");
  two.id = CellId::id(2);
  Cell leaf("leaf");
  leaf.id = CellId::id(3);
  five.instances.push_back(Instance{"i", CellId::id(3), {}});
  five.instances.push_back(Instance{"ghost", CellId::id(99), {}});  // not in the library
  (void)lib.add_cell(five);
  (void)lib.add_cell(two);
  (void)lib.add_cell(leaf);
  EXPECT_EQ(find_top_cells(lib), (std::vector<CellId>{CellId::id(2), CellId::id(5)}));
}

TEST(TopCells, every_cell_when_all_are_instantiated_and_none_for_an_empty_library) {
  // a and b below instantiate each other, so no cell is uninstantiated and both are returned.
  Library lib("lib");
  EXPECT_TRUE(find_top_cells(lib).empty());
  const CellId a = lib.create_cell("a");
  const CellId b = lib.create_cell("b");
  lib.get_cell(a)->instances.push_back(Instance{"ib", b, {}});
  lib.get_cell(b)->instances.push_back(Instance{"ia", a, {}});
  EXPECT_EQ(find_top_cells(lib), (std::vector<CellId>{a, b}));
}

TEST(DefaultLayerStyle, named_by_layer_and_datatype_coloured_by_layer_alone) {
  struct Case {
    LayerId layer;
    const char* name;
    Rgba color;
  };
  // Layers 0, 255 and 65535 all get (0, 100, 200) whatever their datatype. Every style is visible
  // with solid fill.
  const Case cases[] = {
      {{7, 2}, "Layer 7:2", {190, 195, 85, 255}},
      {{0, 0}, "Layer 0:0", {0, 100, 200, 255}},
      {{255, 9}, "Layer 255:9", {0, 100, 200, 255}},
      {{65535, 65535}, "Layer 65535:65535", {0, 100, 200, 255}},
  };
  for (const Case& c : cases) {
    const LayerStyle style = default_layer_style(c.layer);
    EXPECT_EQ(style, (LayerStyle{c.name, c.color, true, FillStyle::Solid})) << c.name;
  }
}

}  // namespace
}  // namespace vemra
