#include "library/cell.hpp"

#include <gtest/gtest.h>

#include "library/library.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

AABB box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return AABB{{x0, y0}, {x1, y1}};
}

TEST(Cell, new_cell_is_detached_and_empty) {
  Cell c("top");
  EXPECT_EQ(c.name, "top");
  EXPECT_TRUE(c.id.is_detached());
  EXPECT_TRUE(c.layers.empty());
  EXPECT_TRUE(c.instances.empty());
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_EQ(c.cell_boundary.aabb, AABB::EMPTY);
  EXPECT_TRUE(c.parents.empty());
  EXPECT_EQ(c.version, 0u);
}

TEST(Cell, a_shape_whose_compaction_stops_leaves_the_cell_as_it_was) {
  Cell c("top");
  c.add_shape_compacted({1, 0}, rect(0, 0, 30, 30));
  const uint64_t version = c.version;
  // Two vertices over the rectangle: compaction stops on it.
  const Shape degenerate = Polygon::make({{5, 5}, {20, 20}});
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_NE(test::stop_message([&] { c.add_shape_compacted({1, 0}, degenerate); }), "");
  }
  EXPECT_EQ(c.version, version);
  EXPECT_EQ(c.layers.size(), 1u);
  ASSERT_EQ(c.get_layer({1, 0})->shapes.size(), 1u);
  ASSERT_EQ(c.get_layer({1, 0})->boundary.shapes.size(), 1u);
  EXPECT_EQ(c.get_layer({1, 0})->boundary.aabb, box(0, 0, 30, 30));
  // The cell stays usable: the next insertion neither stops nor repeats the old one.
  EXPECT_EQ(test::stop_message([&] { c.add_shape_compacted({1, 0}, rect(30, 0, 40, 30)); }), "");
  EXPECT_EQ(c.get_layer({1, 0})->shapes.size(), 2u);
  ASSERT_EQ(c.get_layer({1, 0})->boundary.shapes.size(), 1u);
  EXPECT_EQ(c.get_layer({1, 0})->boundary.aabb, box(0, 0, 40, 30));
  EXPECT_EQ(c.version, version + 1);
}

TEST(Cell, shapes_create_the_layer_once_and_stay_uncompacted_until_asked) {
  Cell c("top");
  c.add_shape_unchecked({1, 0}, rect(0, 0, 10, 10));
  c.add_shape_unchecked({1, 0}, rect(5, 5, 20, 20));
  ASSERT_EQ(c.layers.size(), 1u);
  const Layer* l = c.get_layer({1, 0});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->id, (LayerId{1, 0}));
  EXPECT_EQ(c.version, 2u);
  ASSERT_EQ(l->shapes.size(), 2u);
  EXPECT_EQ(l->shapes[0].aabb(), box(0, 0, 10, 10));
  EXPECT_EQ(l->shapes[1].aabb(), box(5, 5, 20, 20));
  EXPECT_EQ(l->boundary.shapes.size(), 2u);
  EXPECT_EQ(l->boundary.aabb, box(0, 0, 20, 20));
  // The cell boundary, regions and stamps are not touched by a shape.
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_TRUE(l->interactions.empty());
  EXPECT_EQ(l->rules_stamp, std::nullopt);
  EXPECT_EQ(l->cell_stamp, std::nullopt);

  c.compact_boundaries();
  ASSERT_EQ(l->boundary.shapes.size(), 1u);
  EXPECT_TRUE(l->boundary.shapes[0].is_polygon());
  EXPECT_EQ(l->boundary.aabb, box(0, 0, 20, 20));
  EXPECT_EQ(l->shapes.size(), 2u);  // the shape list is never merged
}

TEST(Cell, get_layer_of_a_layer_without_shapes_is_nothing) {
  Cell c("top");
  c.add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  EXPECT_EQ(c.get_layer({1, 1}), nullptr);
  EXPECT_EQ(c.get_layer({2, 0}), nullptr);
}

TEST(Cell, instance_of_unknown_master_warns_and_adds_no_boundary) {
  Library lib("lib");
  Cell c("top");
  testing::internal::CaptureStderr();
  c.add_instance(Instance{"i0", CellId::id(7), {}}, lib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Instance refers to unknown CellId Id(7)\n");
  ASSERT_EQ(c.instances.size(), 1u);
  EXPECT_EQ(c.instances[0].name, "i0");
  EXPECT_EQ(c.version, 1u);
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_EQ(c.cell_boundary.aabb, AABB::EMPTY);
}

TEST(Cell, instance_places_the_master_cell_boundary) {
  Library lib("lib");
  Cell master("m");
  master.cell_boundary.push(rect(0, 0, 10, 20));
  master.add_shape_unchecked({1, 0}, rect(-500, -500, -400, -400));  // layers do not count
  const CellId mid = lib.add_cell(master);

  Cell parent("top");
  parent.cell_boundary.push(rect(0, 0, 5, 5));
  testing::internal::CaptureStderr();
  parent.add_instance(Instance{"i", mid, Translate{100, 50, Orientation::R0}}, lib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(parent.version, 1u);
  EXPECT_EQ(parent.cell_boundary.aabb, box(0, 0, 110, 70));
  ASSERT_EQ(parent.cell_boundary.shapes.size(), 2u);  // disjoint: compaction keeps both
  bool found = false;
  for (const Shape& s : parent.cell_boundary.shapes) found |= s.aabb() == box(100, 50, 110, 70);
  EXPECT_TRUE(found);
  // The master's parents are the library insertion's business.
  EXPECT_TRUE(lib.get_cell(mid)->parents.empty());
}

TEST(Cell, instance_of_master_with_empty_boundary_keeps_the_box) {
  Library lib("lib");
  const CellId mid = lib.create_cell("empty");
  Cell parent("top");
  parent.cell_boundary.push(rect(0, 0, 5, 5));
  parent.add_instance(Instance{"i", mid, Translate{1000, 1000, Orientation::R90}}, lib);
  EXPECT_EQ(parent.cell_boundary.aabb, box(0, 0, 5, 5));
  EXPECT_EQ(parent.instances.size(), 1u);
  EXPECT_EQ(parent.version, 1u);
}

TEST(Cell, a_cell_placing_itself_reads_its_boundary_before_growing_it) {
  Library lib("lib");
  Cell seed("self");
  for (int i = 0; i < 64; ++i) seed.cell_boundary.push(rect(i * 10, 0, i * 10 + 5, 5));
  const CellId id = lib.add_cell(seed);
  Cell* self = lib.get_cell(id);
  self->add_instance(Instance{"me", id, Translate{0, 1000, Orientation::R0}}, lib);
  EXPECT_EQ(self->cell_boundary.shapes.size(), 128u);
  EXPECT_EQ(self->cell_boundary.aabb, box(0, 0, 635, 1005));
}

TEST(Layer, merging_regions_creates_entries_and_leaves_the_other_side_empty) {
  Layer l(1, 0);
  EXPECT_EQ(l.id, (LayerId{1, 0}));
  Boundary region;
  region.push(rect(0, 0, 10, 10));
  region.push(rect(5, 0, 15, 10));
  l.merge_to_required({2, 0}, region);
  ASSERT_EQ(l.interactions.size(), 1u);
  const InteractionBoundary& entry = l.interactions.at({2, 0});
  EXPECT_TRUE(entry.forbidden.shapes.empty());
  EXPECT_EQ(entry.forbidden.aabb, AABB::EMPTY);
  EXPECT_EQ(entry.required.shapes.size(), 1u);  // compacted into one polygon
  EXPECT_EQ(entry.required.aabb, box(0, 0, 15, 10));

  Boundary far;
  far.push(rect(100, 100, 110, 110));
  l.merge_to_forbidden({2, 0}, far);
  EXPECT_EQ(l.interactions.at({2, 0}).forbidden.aabb, box(100, 100, 110, 110));
  EXPECT_EQ(l.interactions.at({2, 0}).required.shapes.size(), 1u);
  EXPECT_EQ(l.rules_stamp, std::nullopt);
}

TEST(Cell, copies_are_deep) {
  Cell a("a");
  a.add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  a.layers.edit_at({1, 0}).rules_stamp = 4;
  Cell b = a;
  b.add_shape_unchecked({1, 0}, rect(2, 2, 3, 3));
  b.layers.edit_at({1, 0}).rules_stamp = 5;
  EXPECT_EQ(a.layers.at({1, 0}).shapes.size(), 1u);
  EXPECT_EQ(a.layers.at({1, 0}).rules_stamp, 4u);
  EXPECT_EQ(a.version, 1u);
}

TEST(TransformedShapes, places_each_shape_in_order) {
  const std::vector<Shape> shapes = {rect(0, 0, 1, 2), rect(3, 3, 4, 4)};
  const auto out = transformed_shapes(shapes, Translate{10, 0, Orientation::R180});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].aabb(), box(9, -2, 10, 0));
  EXPECT_EQ(out[1].aabb(), box(6, -4, 7, -3));
}

}  // namespace
}  // namespace vemra
