/*
 * Tests for Library: handing out cell handles through create_cell and add_cell, name and layer
 * lookup, copying and moving, and flatten, which copies the shapes of nested instances into one
 * detached cell and reports instance cycles as errors. The helpers build shapes and expected
 * boxes, and they attach instances by pushing onto a stored cell's instance list, so hierarchies
 * are set up without a placement call. Each test builds its own Library. The cycle and depth tests
 * check flatten against test::find_cycle and reaches on the same hierarchy.
 */
#include "library/library.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/find_cycle.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

// Corners are passed in the order (x0, y0), (x1, y1), so an expected box from box reads the same
// way as the rect call that made the shape.
Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

AABB box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return AABB{{x0, y0}, {x1, y1}};
}

// Writes the handle straight into the cell, so add_cell sees a numbered cell rather than a
// detached one.
Cell cell_with_id(const char* name, uint32_t n) {
  Cell c(name);
  c.id = CellId::id(n);
  return c;
}

// Places `child` into the stored cell `parent` (the library is only read).
void place(Library& lib, CellId parent, CellId child, Translate t) {
  // The instance name is always "i", and the child handle is not checked to exist, so a test can
  // place an unknown handle on purpose.
  lib.get_cell(parent)->instances.push_back(Instance{"i", child, t});
}

// Handles count up from 0 and next_id stays one past the last. The stored cells keep a detached
// id, so for them the handle exists only as the library's key.
TEST(Library, create_cell_draws_consecutive_handles_and_leaves_cells_detached) {
  Library lib("lib");
  EXPECT_EQ(lib.create_cell("a"), CellId::id(0));
  EXPECT_EQ(lib.create_cell("b"), CellId::id(1));
  EXPECT_TRUE(lib.get_cell(CellId::id(0))->id.is_detached());
  EXPECT_TRUE(lib.get_cell(CellId::id(1))->id.is_detached());
  EXPECT_EQ(lib.next_id(), 2u);
}

// Both cells named "a" stay stored. The name now leads to the later handle, and the earlier cell
// stays reachable only by its handle.
TEST(Library, a_repeated_name_points_to_the_newest_handle) {
  Library lib("lib");
  const CellId first = lib.create_cell("a");
  const CellId second = lib.create_cell("a");
  EXPECT_EQ(lib.get_id_by_name("a"), second);
  EXPECT_EQ(lib.get_cell_by_name("a"), lib.get_cell(second));
  ASSERT_NE(lib.get_cell(first), nullptr);
  EXPECT_EQ(lib.get_cell(first)->name, "a");
}

// A numbered cell keeps its number 10. The counter jumps from 0 to 11, so create_cell continues at
// 11 rather than reusing a lower number.
TEST(Library, add_cell_with_a_number_raises_the_counter_past_it) {
  Library lib("lib");
  EXPECT_EQ(lib.add_cell(cell_with_id("ten", 10)), CellId::id(10));
  EXPECT_EQ(lib.get_cell(CellId::id(10))->name, "ten");
  EXPECT_EQ(lib.next_id(), 11u);
  EXPECT_EQ(lib.create_cell("next"), CellId::id(11));
}

// With UINT32_MAX taken, creating a cell and storing a detached cell must both stop. The loop runs
// twice to show that a stopped call leaves the library able to stop again rather than succeed the
// second time.
TEST(Library, no_handle_is_handed_out_twice_once_the_last_number_is_taken) {
  Library lib("lib");
  ASSERT_EQ(lib.create_cell("first"), CellId::id(0));
  ASSERT_EQ(lib.add_cell(cell_with_id("last", UINT32_MAX)), CellId::id(UINT32_MAX));
  // The next handle would wrap to Id(0) and replace "first".
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The message names the library and the last handle number handed out.
    EXPECT_EQ(test::stop_message([&] { lib.create_cell("more"); }),
              "library 'lib' has handed out every cell handle up to Id(4294967295); no new cell can be created");
    EXPECT_EQ(test::stop_message([&] { lib.add_cell(Cell("detached")); }),
              "library 'lib' has handed out every cell handle up to Id(4294967295); no new cell can be created");
  }
  // Neither stopped call left a cell or a name entry behind.
  EXPECT_EQ(lib.cells.size(), 2u);
  EXPECT_EQ(lib.get_cell(CellId::id(0))->name, "first");
  EXPECT_FALSE(lib.get_id_by_name("more").has_value());
  EXPECT_FALSE(lib.get_id_by_name("detached").has_value());
}

// Handle 3 is held by a cell of the same name, so add_cell replaces it in place. Version 1 shows
// the replacement's single shape. The counter stays at 5 because 3 is already below it.
TEST(Library, add_cell_of_a_lower_number_leaves_the_counter_and_replaces_its_namesake) {
  Library lib("lib");
  for (const char* n : {"c0", "c1", "c2", "c3", "c4"}) lib.create_cell(n);
  ASSERT_EQ(lib.next_id(), 5u);
  Cell replacement = cell_with_id("c3", 3);
  replacement.add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  EXPECT_EQ(lib.add_cell(replacement), CellId::id(3));
  EXPECT_EQ(lib.next_id(), 5u);
  EXPECT_EQ(lib.get_cell(CellId::id(3))->version, 1u);
  EXPECT_EQ(lib.cells.size(), 5u);
}

// Handle 3 is held by a cell of a different name, so the stored cell gets the next handle, 5,
// instead. The counter rises to 6 and each name keeps its own handle.
TEST(Library, add_cell_never_drops_an_unrelated_cell_under_the_same_handle) {
  Library lib("lib");
  for (const char* n : {"c0", "c1", "c2", "c3", "c4"}) lib.create_cell(n);
  const CellId id = lib.add_cell(cell_with_id("other", 3));
  EXPECT_EQ(id, CellId::id(5));
  EXPECT_EQ(lib.next_id(), 6u);
  EXPECT_EQ(lib.get_cell(CellId::id(3))->name, "c3");
  EXPECT_EQ(lib.get_cell(id)->name, "other");
  EXPECT_EQ(lib.get_cell(id)->id, id);  // the fresh handle is written into the cell
  EXPECT_EQ(lib.get_id_by_name("other"), id);
  EXPECT_EQ(lib.get_id_by_name("c3"), CellId::id(3));
}

// Seven create_cell calls leave the counter at 7. The detached cell gets 7, and unlike with
// create_cell, that handle is also written into the stored cell.
TEST(Library, add_cell_of_a_detached_cell_draws_a_handle_and_writes_it) {
  Library lib("lib");
  for (int i = 0; i < 7; ++i) lib.create_cell("x");
  const CellId id = lib.add_cell(Cell("d"));
  EXPECT_EQ(id, CellId::id(7));
  EXPECT_EQ(lib.get_cell(id)->id, CellId::id(7));
  EXPECT_EQ(lib.next_id(), 8u);
}

// Unknown names, unused handles and the detached handle all give nullopt or null.
TEST(Library, lookups_of_unknown_names_and_layers_give_nothing) {
  Library lib("lib");
  EXPECT_EQ(lib.get_id_by_name("nope"), std::nullopt);
  EXPECT_EQ(lib.get_cell_by_name("nope"), nullptr);
  EXPECT_EQ(lib.get_cell(CellId::id(0)), nullptr);
  EXPECT_EQ(lib.get_cell(CellId::detached()), nullptr);

  Technology tech;
  tech.add_layer_def({1, 0}, "metal1", LayerStyle{});
  tech.set_layer_abbrev({1, 0}, "M1");
  EXPECT_EQ(lib.layer_id_by_name("metal1"), std::nullopt);  // no technology yet
  // Once a technology is set, both the full layer name and its abbreviation resolve to the layer
  // id.
  lib.set_technology(tech);
  EXPECT_EQ(lib.layer_id_by_name("metal1"), (LayerId{1, 0}));
  EXPECT_EQ(lib.layer_id_by_name("M1"), (LayerId{1, 0}));
  EXPECT_EQ(Library::with_technology("l", tech).layer_id_by_name("M1"), (LayerId{1, 0}));
}

// A copy must not share state with its source. A shape added through the copy, a new cell in it
// and a renamed technology all leave the original's version, counter and technology unchanged.
TEST(Library, copies_are_deep_and_carry_the_counter) {
  Library lib("lib");
  const CellId a = lib.create_cell("a");
  lib.get_cell(a)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  lib.set_technology(Technology());
  Library copy = lib;
  EXPECT_EQ(copy.next_id(), 1u);
  copy.get_cell(a)->add_shape_unchecked({1, 0}, rect(2, 2, 3, 3));
  copy.create_cell("b");
  copy.technology->name = "changed";
  EXPECT_EQ(lib.get_cell(a)->version, 1u);
  EXPECT_EQ(lib.next_id(), 1u);
  EXPECT_EQ(lib.technology->name, "");

  // Assignment takes the source's name and counter, not the target's. Moving keeps the counter of
  // 2 and both cells.
  Library assigned("other");
  assigned = copy;
  EXPECT_EQ(assigned.next_id(), 2u);
  EXPECT_EQ(assigned.name, "lib");
  Library moved = std::move(assigned);
  EXPECT_EQ(moved.next_id(), 2u);
  EXPECT_EQ(moved.cells.size(), 2u);
}

// Version 2 is one own shape plus one child shape. The child square (0,0)-(10,10) moved by (100,0)
// lands at (100,0)-(110,10). The child's cell_boundary is not carried into the flat cell.
TEST(Flatten, one_level_copies_placed_shapes_without_instances) {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId child = lib.create_cell("child");
  lib.get_cell(top)->add_shape_unchecked({1, 0}, rect(0, 0, 5, 5));
  lib.get_cell(child)->add_shape_unchecked({1, 0}, rect(0, 0, 10, 10));
  lib.get_cell(child)->cell_boundary.push(rect(0, 0, 10, 10));
  place(lib, top, child, Translate{100, 0, Orientation::R0});

  auto r = lib.flatten(top);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.value().has_value());
  const Cell& flat = *r.value();
  EXPECT_EQ(flat.name, "top");
  EXPECT_TRUE(flat.id.is_detached());
  EXPECT_TRUE(flat.instances.empty());
  EXPECT_TRUE(flat.cell_boundary.shapes.empty());
  EXPECT_EQ(flat.version, 2u);
  const Layer* l = flat.get_layer({1, 0});
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->shapes.size(), 2u);
  EXPECT_EQ(l->shapes[0].aabb(), box(0, 0, 5, 5));  // own shapes first
  EXPECT_EQ(l->shapes[1].aabb(), box(100, 0, 110, 10));
  EXPECT_EQ(l->boundary().shapes.size(), 2u);  // uncompacted
}

// Traced for the grandchild: its origin (0,0) moves by (10,0) in child. R90 maps (x,y) to (-y,x),
// giving (0,10), and adding (100,0) gives (100,10). Its rect (0,0)-(5,2) becomes (98,10)-(100,15)
// the same way. Version 4 counts one shape in top, one in child and two in grand.
TEST(Flatten, two_levels_compose_the_placements) {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId child = lib.create_cell("child");
  const CellId grand = lib.create_cell("grand");
  lib.get_cell(top)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  lib.get_cell(child)->add_shape_unchecked({2, 0}, rect(0, 0, 3, 1));
  lib.get_cell(grand)->add_shape_unchecked({3, 0}, rect(0, 0, 5, 2));
  lib.get_cell(grand)->add_shape_unchecked({3, 0}, Path::make({{0, 0}}, 2, EndStyle::Butt));  // marks the origin
  place(lib, top, child, Translate{100, 0, Orientation::R90});
  place(lib, child, grand, Translate{10, 0, Orientation::R0});

  auto r = lib.flatten(top);
  ASSERT_TRUE(r.ok() && r.value().has_value());
  const Cell& flat = *r.value();
  EXPECT_EQ(flat.version, 4u);  // equals the number of shapes added
  const Layer* g = flat.get_layer({3, 0});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->shapes.size(), 2u);
  EXPECT_EQ(g->shapes[1].path().vertices(), (std::vector<Vertex>{{100, 10}}));  // grandchild origin
  EXPECT_EQ(g->shapes[0].aabb(), box(98, 10, 100, 15));                         // turned by R90
  EXPECT_EQ(flat.get_layer({2, 0})->shapes[0].aabb(), box(99, 0, 100, 3));
}

// The child's placement acts on the shape before the parent's mirror does. R90 turns (1,0)-(2,1)
// into (-1,1)-(0,2), moving by 10 gives (9,1)-(10,2), and MX negates y to give (9,-2)-(10,-1).
TEST(Flatten, mirrored_parent_and_rotated_child_compose_parent_first) {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId child = lib.create_cell("child");
  const CellId grand = lib.create_cell("grand");
  lib.get_cell(grand)->add_shape_unchecked({1, 0}, rect(1, 0, 2, 1));
  place(lib, top, child, Translate{0, 0, Orientation::MX});
  place(lib, child, grand, Translate{10, 0, Orientation::R90});
  auto r = lib.flatten(top);
  ASSERT_TRUE(r.ok() && r.value().has_value());
  EXPECT_EQ(r.value()->get_layer({1, 0})->shapes[0].aabb(), box(9, -2, 10, -1));
}

TEST(Flatten, each_of_the_eight_orientations_places_the_child) {
  // Rect (1,2)-(4,3) placed at (100,200). For example, R90 maps (x,y) to (-y,x), giving
  // (97,201)-(98,204). MX90 maps (x,y) to (y,x), giving (102,201)-(103,204).
  const std::map<Orientation, AABB> expected = {
      {Orientation::R0, box(101, 202, 104, 203)},  {Orientation::R90, box(97, 201, 98, 204)},
      {Orientation::R180, box(96, 197, 99, 198)},  {Orientation::R270, box(102, 196, 103, 199)},
      {Orientation::MX, box(101, 197, 104, 198)},  {Orientation::MX90, box(102, 201, 103, 204)},
      {Orientation::MX180, box(96, 202, 99, 203)}, {Orientation::MX270, box(97, 196, 98, 199)},
  };
  // Each orientation gets a fresh library, and the trace names the failing orientation.
  for (const auto& [orientation, want] : expected) {
    SCOPED_TRACE(name_of(orientation));
    Library lib("lib");
    const CellId top = lib.create_cell("top");
    const CellId child = lib.create_cell("child");
    lib.get_cell(child)->add_shape_unchecked({1, 0}, rect(1, 2, 4, 3));
    place(lib, top, child, Translate{100, 200, orientation});
    auto r = lib.flatten(top);
    ASSERT_TRUE(r.ok() && r.value().has_value());
    EXPECT_EQ(r.value()->get_layer({1, 0})->shapes[0].aabb(), want);
  }
}

// One master placed twice yields two shapes. An instance of unknown handle 99 adds nothing and is
// not an error.
TEST(Flatten, shared_masters_count_per_instance_and_unknown_ones_add_nothing) {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId leaf = lib.create_cell("leaf");
  lib.get_cell(leaf)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  place(lib, top, leaf, Translate{0, 0, Orientation::R0});
  place(lib, top, leaf, Translate{10, 0, Orientation::R0});
  place(lib, top, CellId::id(99), Translate{});
  auto r = lib.flatten(top);
  ASSERT_TRUE(r.ok() && r.value().has_value());
  EXPECT_EQ(r.value()->get_layer({1, 0})->shapes.size(), 2u);

  // An unknown top cell gives a successful result holding no cell, which is distinct from the
  // error a cycle gives.
  auto unknown = lib.flatten(CellId::id(42));
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown.value().has_value());
}

// c is placed before b, so the walk visits the shape-bearing leaf first and then finds the cycle
// through b.
TEST(Flatten, an_instance_cycle_is_refused_with_an_error) {
  Library lib("lib");
  const CellId a = lib.create_cell("a");
  const CellId b = lib.create_cell("b");
  const CellId c = lib.create_cell("c");
  lib.get_cell(c)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  place(lib, a, c, Translate{});
  place(lib, a, b, Translate{});
  place(lib, b, a, Translate{5, 5, Orientation::R0});

  auto r = lib.flatten(a);
  ASSERT_FALSE(r.ok());
  // The path starts at the flattened cell and ends at the cell that repeats. c is absent from it
  // because c lies off the loop.
  EXPECT_EQ(r.error().path, (std::vector<CellId>{a, b, a}));
  EXPECT_EQ(display_text(r.error()), "instance cycle: 'a' (Id(0)) -> 'b' (Id(1)) -> 'a' (Id(0))");

  auto from_b = lib.flatten(b);
  ASSERT_FALSE(from_b.ok());
  // Starting from b gives the same loop, reported from b's side.
  EXPECT_EQ(from_b.error().path, (std::vector<CellId>{b, a, b}));

  EXPECT_EQ(test::find_cycle(lib, a)->path, (std::vector<CellId>{a, b, a}));
  EXPECT_EQ(test::find_cycle(lib, c), std::nullopt);
  // reaches follows placements downward, so a and b reach c while c reaches neither.
  EXPECT_TRUE(lib.reaches(a, c));
  EXPECT_TRUE(lib.reaches(b, c));
  EXPECT_FALSE(lib.reaches(c, a));
}

TEST(Flatten, a_cell_placing_itself_is_a_cycle) {
  Library lib("lib");
  const CellId a = lib.create_cell("self");
  lib.get_cell(a)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  place(lib, a, a, Translate{10, 0, Orientation::R0});
  // A cell that places itself gives a path of just two entries.
  auto r = lib.flatten(a);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().path, (std::vector<CellId>{a, a}));
  Cell target("t");
  // flatten_into writes into a caller's cell under a given transform. When it fails, the shape
  // copied before the instance was followed stays in the target.
  EXPECT_FALSE(lib.flatten_into(a, Translate{}, target).ok());
  EXPECT_EQ(target.version, 1u);  // what was added before the cycle stays
}

TEST(Flatten, a_chain_deeper_than_the_stack_allows_flattens) {
  // Each cell holds one square and places the next one at (1, 0).
  constexpr uint32_t kDepth = 100000;
  Library lib("deep");
  std::vector<CellId> ids;
  for (uint32_t k = 0; k < kDepth; ++k) ids.push_back(lib.create_cell(std::to_string(k)));
  for (uint32_t k = 0; k < kDepth; ++k) {
    Cell* c = lib.get_cell(ids[k]);
    c->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
    if (k + 1 < kDepth) place(lib, ids[k], ids[k + 1], Translate{1, 0, Orientation::R0});
  }
  auto flat = lib.flatten(ids[0]);
  ASSERT_TRUE(flat.ok());
  ASSERT_TRUE(flat.value().has_value());
  const std::vector<Shape>& shapes = flat.value()->get_layer({1, 0})->shapes;
  ASSERT_EQ(shapes.size(), kDepth);
  EXPECT_EQ(shapes.back().aabb(), box(kDepth - 1, 0, kDepth, 1));
  EXPECT_FALSE(test::find_cycle(lib, ids[0]).has_value());

  // Closing the chain into a ring is found as a cycle, not followed.
  place(lib, ids[kDepth - 1], ids[0], Translate{});
  auto cyclic = lib.flatten(ids[0]);
  ASSERT_FALSE(cyclic.ok());
  // The ring path lists all 100000 cells once plus the repeated first cell.
  EXPECT_EQ(cyclic.error().path.size(), size_t{kDepth} + 1);
}

// The leaf is reached through both l and r, but no cell repeats on any single path, so this is no
// cycle. Version 2 counts the leaf's shape copied once per path.
TEST(Flatten, diamonds_are_not_cycles) {
  Library lib("lib");
  const CellId top = lib.create_cell("top");
  const CellId l = lib.create_cell("l");
  const CellId r = lib.create_cell("r");
  const CellId leaf = lib.create_cell("leaf");
  lib.get_cell(leaf)->add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  place(lib, top, l, Translate{});
  place(lib, top, r, Translate{});
  place(lib, l, leaf, Translate{});
  place(lib, r, leaf, Translate{});
  EXPECT_EQ(test::find_cycle(lib, top), std::nullopt);
  auto flat = lib.flatten(top);
  ASSERT_TRUE(flat.ok() && flat.value().has_value());
  EXPECT_EQ(flat.value()->version, 2u);
  EXPECT_FALSE(lib.reaches(leaf, top));
}

}  // namespace
}  // namespace vemra
