/*
 * Checks the string builders behind the side panels against exact expected text: the technology
 * header and grid line, layer and shape rows, cell ordering and filtering, and DRC violation rows.
 * It also checks zoom_to_violation, which moves a Viewport so that a finding sits at the centre of
 * the canvas size. Each test builds small Technology, Library, Shape or Violation values by hand
 * and needs no drawing.
 */
#include "viewer/panels/panel_text.hpp"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(PanelText, technology_line_shows_whole_nanometres_per_dbu) {
  Technology t;
  t.name = "demo";
  struct Case {
    uint32_t dbu_per_um;
    const char* text;
  };
  // Nanometres per DBU is 1000 divided by dbu_per_um with the fraction dropped: 3 gives 333.3,
  // shown as 333, and 2000 gives 0.5, shown as 0. Zero divides to inf.
  for (Case c : {Case{1000, "Technology: demo  (1 DBU = 1 nm)"}, Case{3, "Technology: demo  (1 DBU = 333 nm)"},
                 Case{2000, "Technology: demo  (1 DBU = 0 nm)"}, Case{0, "Technology: demo  (1 DBU = inf nm)"}}) {
    t.dbu_per_um = c.dbu_per_um;
    EXPECT_EQ(technology_header(t), c.text);
  }
  // With an empty name the header loses its colon and name but keeps the DBU part.
  t.name.clear();
  t.dbu_per_um = 1000;
  EXPECT_EQ(technology_header(t), "Technology  (1 DBU = 1 nm)");
  // 5 DBU at 1000 DBU per µm is 0.005 µm, printed with four decimals.
  t.drc_grid_dbu = 5;
  EXPECT_EQ(drc_grid_text(t), "drcGrid: 5 DBU  (0.0050 µm)");
}

TEST(PanelText, layer_and_shape_rows) {
  // The layer number is padded to three characters, and a wider one such as 1234 is not cut.
  EXPECT_EQ(layer_number_text({5, 0}), "  5:0");
  EXPECT_EQ(layer_number_text({1234, 2}), "1234:2");
  Technology t;
  t.add_layer_def({1, 0}, "metal1", LayerStyle{});
  EXPECT_EQ(cell_layer_header({1, 0}, t, 3), "Layer 1:0: metal1 (3 shapes)");
  EXPECT_EQ(cell_layer_header({7, 2}, t, 0), "Layer 7:2: Unknown (0 shapes)");

  std::vector<Shape> shapes;
  // 51 shapes give 50 numbered rows and one summary row for the rest.
  for (int i = 0; i < 51; ++i) shapes.push_back(Shape(Rectangle::make({i, 0}, {i + 10, 5})));
  auto rows = shape_rows(shapes);
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[0], "0: Rect [(0, 0) - (10, 5)]");
  EXPECT_EQ(rows[49], "49: Rect [(49, 0) - (59, 5)]");
  EXPECT_EQ(rows[50], "... and 1 more shapes");
  EXPECT_EQ(shape_row_text(2, Shape(Path::make({{0, 0}, {10, 0}, {10, 10}}, 4, EndStyle::Butt))),
            "2: Path (Width: 4, 3 verts)");
  EXPECT_EQ(shape_row_text(0, Shape(Polygon::make({{0, 0}, {10, 0}, {0, 20}}))),
            "0: Poly (3 verts) Bounds: AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 10, y: 20 } }");
}

TEST(PanelText, cells_sort_bytewise_and_the_filter_lowercases_without_trimming) {
  Library lib("lib");
  for (const char* n : {"B", "a", "A1"}) lib.create_cell(n);
  std::vector<std::string> names;
  for (const auto& [id, cell] : cells_by_name(lib)) names.push_back(cell->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "B", "a"}));

  // The filter is lower-cased and searched for as a substring, so AB finds xaby. An empty filter
  // matches everything. A lone space is kept as it is, so it matches only a name that holds a
  // space.
  EXPECT_TRUE(cell_matches_filter("xaby", "AB"));
  EXPECT_TRUE(cell_matches_filter("anything", ""));
  EXPECT_FALSE(cell_matches_filter("ab", " "));
  EXPECT_TRUE(cell_matches_filter("a b", " "));
  // Full Unicode lower-casing: Greek and Cyrillic capitals match.
  EXPECT_TRUE(cell_matches_filter("ΣΙΓΜΑ_cell", "σιγμα"));
  EXPECT_TRUE(cell_matches_filter("Ячейка", "ЯЧ"));
  EXPECT_EQ(cell_row_text("top", true), "* top");
  EXPECT_EQ(cell_row_text("leaf", false), "  leaf");
  EXPECT_EQ(hierarchy_header_key(CellId::id(3), "top"), "hier_Id(3)_top");
}

// Only the name and scope vary; the kind, severity and empty description are fixed.
DRCRule rule(const char* name, RuleScope scope) {
  return DRCRule{name, "", RuleKind::min_spacing(100), scope, Severity::Error};
}

TEST(PanelText, violation_rows_name_both_layers_of_a_two_layer_finding) {
  Technology t;
  t.add_layer_def({1, 0}, "m1", LayerStyle{});
  t.add_layer_def({2, 0}, "m2", LayerStyle{});
  // The measured value is printed with one decimal (42.25 gives 42.2) and the required value as
  // whole DBU.
  Violation one = make_violation("top", {1, 0}, std::nullopt, rule("s", RuleScope::intra({1, 0})),
                                 ViolationGeometry::vertex({0, 0}), 42.25, 100, 57.75, "too close");
  EXPECT_EQ(violation_row_text(one, t), "s | m1 | 42.2 vs 100 DBU | too close");
  Violation two = make_violation("top", {1, 0}, LayerId{2, 0}, rule("x", RuleScope::inter({1, 0}, {2, 0})),
                                 ViolationGeometry::vertex({0, 0}), 7, 9, 2, "m");
  EXPECT_EQ(violation_row_text(two, t), "x | m1 ↔ m2 | 7.0 vs 9 DBU | m");
}

TEST(PanelText, zoom_to_violation_centres_it_without_the_canvas_corner) {
  const DRCRule r = rule("s", RuleScope::intra({1, 0}));
  Viewport vp;
  vp.canvas_size = {800, 600};
  zoom_to_violation(
      vp, make_violation("top", {1, 0}, std::nullopt, r, ViolationGeometry::vertex({1000, 2000}), 0, 0, 0, ""));
  // The centre is half of canvas_size, (400, 300). Offset x is 400 − 1000 × 0.72 = −320 and offset
  // y is 300 + 2000 × 0.72 = 1740, with y flipped. 0.72 × 500 and, below, 1.8 × 200 both come to
  // 360 px.
  EXPECT_DOUBLE_EQ(vp.zoom, 0.72);
  EXPECT_FLOAT_EQ(vp.offset.x, -320.0f);
  EXPECT_FLOAT_EQ(vp.offset.y, 1740.0f);

  zoom_to_violation(
      vp, make_violation("top", {1, 0}, std::nullopt, r, ViolationGeometry::edge({0, 0}, {100, 0}), 0, 0, 0, ""));
  EXPECT_DOUBLE_EQ(vp.zoom, 1.8);  // extent raised to 200
  EXPECT_FLOAT_EQ(vp.offset.x, 400.0f - 50.0f * 1.8f);

  // At 1e9 DBU wide the zoom stops at 0.0001 rather than going lower.
  const PolygonF64 wide = PolygonF64::from_vertex_list({{0, 0}, {1000000000, 0}, {1000000000, 10}, {0, 10}});
  zoom_to_violation(vp, make_violation("top", {1, 0}, std::nullopt, r, ViolationGeometry::region(wide), 0, 0, 0, ""));
  EXPECT_DOUBLE_EQ(vp.zoom, 0.0001);
}

}  // namespace
}  // namespace vemra
