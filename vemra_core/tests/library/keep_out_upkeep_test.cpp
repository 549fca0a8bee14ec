// The keep-out boundaries that insertions keep up shape by shape and carry
// up the hierarchy, against the same regions built afresh with full
// compactions once the hierarchy is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/stop.hpp"
#include "geo/boolean.hpp"
#include "geo/printers.hpp"
#include "insertion/interaction.hpp"
#include "library/library.hpp"
#include "support/areas.hpp"
#include "support/lcg.hpp"
#include "support/regions.hpp"
#include "util/numeric.hpp"

namespace vemra {
namespace {

using test::L;
using test::polygons_of;
using test::rect;
using test::twice_area;

__int128 area_outside(const Boundary& a, const Boundary& b) {
  return twice_area(run_int(contours_int(polygons_of(a)), contours_int(polygons_of(b)), BooleanRule::Difference));
}

// `add` merged with a compaction of every member, not only the new ones.
void merge_in_full(Boundary& into, const Boundary& add) {
  into.forget_compaction();
  into.merge(add);
}

Boundary placed(const Boundary& b, const Translate& t) {
  Boundary out;
  for (Shape& s : placed_region_shapes(b.shapes, t)) out.push(std::move(s));
  return out;
}

Shape random_shape(test::Lcg& g) {
  const auto x = static_cast<int32_t>(g.below(600)) - 300, y = static_cast<int32_t>(g.below(600)) - 300;
  const auto w = static_cast<int32_t>(g.below(60)) + 2, h = static_cast<int32_t>(g.below(60)) + 2;
  if (g.below(4) == 0) {
    // An L, counter-clockwise: not every member is a rectangle.
    return Shape(Polygon::make(
        {{x, y}, {x + 2 * w, y}, {x + 2 * w, y + h}, {x + w, y + h}, {x + w, y + 2 * h}, {x, y + 2 * h}}));
  }
  return rect(x, y, x + w, y + h);
}

TEST(KeepOutUpkeep, equals_the_regions_built_afresh_on_random_hierarchies) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    Technology tech;
    test::spacing(tech, L(1), L(2), 6);
    // Layer 3 has no rule: its shapes count as they are.
    Library lib = Library::with_technology("lib", tech);
    test::Lcg g(seed);
    const size_t count = 3 + g.below(6);
    std::vector<CellId> ids;
    for (size_t k = 0; k < count; ++k) ids.push_back(lib.create_cell(std::to_string(k)));
    // What each cell received, in order: a grown shape or an instance.
    struct Added {
      std::optional<Boundary> grown;
      size_t child = 0;
      Translate at;
    };
    std::vector<std::vector<Added>> log(count);
    std::vector<int> placements(count, 0);
    for (int step = 0; step < 120; ++step) {
      const size_t a = g.below(count);
      // Two instances per parent at most: a shape reaches a cell once per
      // path, and paths multiply with every level.
      if (g.below(3) != 0 || a + 1 == count || placements[a] == 2) {
        const LayerId layer = L(static_cast<uint16_t>(1 + g.below(3)));
        const Shape shape = random_shape(g);
        ASSERT_TRUE(lib.add_shape_to_cell_unchecked(ids[a], layer, shape));
        Boundary alone;
        alone.push(shape);
        const uint32_t spacing = keep_out_spacing(tech, layer);
        log[a].push_back({spacing == 0 ? alone : alone.expand(threshold_distance(spacing)), 0, {}});
      } else {
        // Parents come before their children: no cycle, but a cell may be
        // reached along several paths and placed several times in one parent.
        const size_t child = a + 1 + g.below(count - a - 1);
        const Translate at{static_cast<int32_t>(g.below(800)) - 400, static_cast<int32_t>(g.below(800)) - 400,
                           static_cast<Orientation>(g.below(8))};
        ASSERT_TRUE(lib.add_instance_to_cell(ids[a], ids[child], Instance{"i", ids[child], at}));
        ++placements[a];
        log[a].push_back({std::nullopt, child, at});
      }
    }

    // Children first, so that every instance finds its master's region done.
    std::vector<Boundary> fresh(count);
    for (size_t c = count; c-- > 0;) {
      for (const Added& added : log[c])
        merge_in_full(fresh[c], added.grown ? *added.grown : placed(fresh[added.child], added.at));
      const Boundary& kept = lib.get_cell(ids[c])->cell_boundary;
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", cell " << c);
      EXPECT_EQ(area_outside(kept, fresh[c]), 0);
      EXPECT_EQ(area_outside(fresh[c], kept), 0);
      EXPECT_EQ(twice_area(polygons_of(kept)), twice_area(polygons_of(fresh[c])));  // no piece counted twice
      EXPECT_EQ(kept.aabb, fresh[c].aabb);
    }
  }
}

// The point set of each master placed by its translate, united: every
// placement unites its own contours first (a uniformly flipped set encloses
// the same points), so this does not depend on how placement orders vertices.
std::vector<Polygon> union_of_placements(const std::vector<std::pair<const Boundary*, Translate>>& placements) {
  std::vector<ContourInt> all;
  for (const auto& [master, t] : placements) {
    std::vector<Polygon> moved;
    for (const Shape& s : master->shapes) moved.push_back(s.transform(t).to_polygon());
    for (ContourInt& c : contours_int(run_int(contours_int(moved), {}, BooleanRule::SubjectUnion))) all.push_back(c);
  }
  return run_int(std::move(all), {}, BooleanRule::SubjectUnion);
}

TEST(KeepOutUpkeep, compaction_after_an_insertion_that_took_members_unites_the_right_ones) {
  // Compactions by Cell::add_instance leave members the next one remembers
  // by position; the insertion then takes the first away (united with the
  // new copy) and moves the last, a path, into its place within the same
  // storage. The next compaction must not take that path for the rectangle.
  Library lib("lib");
  const CellId square = lib.create_cell("s"), wire = lib.create_cell("w"), parent = lib.create_cell("p");
  lib.get_cell(square)->cell_boundary = Boundary({rect(0, 0, 10, 10)}, {{0, 0}, {10, 10}});
  const Shape path(Path::make({{0, 0}, {20, 0}}, 4, EndStyle::Butt));
  lib.get_cell(wire)->cell_boundary = Boundary({path}, path.aabb());
  Cell& p = *lib.get_cell(parent);
  p.add_instance(Instance{"a", square, {0, 0, Orientation::R0}}, lib);
  p.add_instance(Instance{"b", square, {100, 0, Orientation::R0}}, lib);
  p.add_instance(Instance{"c", wire, {200, 0, Orientation::R0}}, lib);
  ASSERT_TRUE(lib.add_instance_to_cell(parent, square, Instance{"d", square, {5, 0, Orientation::R0}}));
  p.add_instance(Instance{"e", square, {3, 0, Orientation::R0}}, lib);
  Boundary areas;
  for (const Shape& s : lib.get_cell(parent)->cell_boundary.shapes) {
    if (!s.is_path()) areas.push(s);
  }
  // [0,15]x[0,10] and [100,110]x[0,10], each counted once.
  EXPECT_EQ(twice_area(polygons_of(areas)), 2 * (150 + 100));
}

std::vector<std::vector<Vertex>> member_outlines(const Boundary& b) {
  std::vector<std::vector<Vertex>> out;
  for (const Shape& s : b.shapes) {
    const Polygon p = s.to_polygon();
    out.emplace_back(p.vertices().begin(), p.vertices().end());
  }
  return out;
}

TEST(KeepOutUpkeep, a_stopped_merge_leaves_the_keep_out_as_it_was) {
  // A segment is a polygon of 2 vertices: uniting it with the members it
  // reaches stops, after those members were taken out to be united.
  const Shape segment(Polygon::make({{2, 2}, {25, 8}}));
  for (const bool by_instance : {false, true}) {
    SCOPED_TRACE(by_instance ? "instance" : "shape");
    Library lib = Library::with_technology("lib", Technology{});
    const CellId cell = lib.create_cell("c"), master = lib.create_cell("m");
    for (const int32_t x : {0, 20, 60})
      ASSERT_TRUE(lib.add_shape_to_cell_unchecked(cell, L(3), rect(x, 0, x + 10, 10)));
    const Boundary before = lib.get_cell(cell)->cell_boundary;
    ASSERT_EQ(before.shapes.size(), 3u);
    if (by_instance) {
      lib.get_cell(master)->cell_boundary = Boundary({segment}, segment.aabb());
      EXPECT_THROW(lib.add_instance_to_cell(cell, master, Instance{"i", master, {}}), InternalStop);
      EXPECT_TRUE(lib.get_cell(cell)->instances.empty());
    } else {
      EXPECT_THROW(lib.add_shape_to_cell_unchecked(cell, L(3), segment), InternalStop);
    }
    const Boundary& after = lib.get_cell(cell)->cell_boundary;
    EXPECT_EQ(member_outlines(after), member_outlines(before));
    EXPECT_EQ(after.aabb, before.aabb);
    // The index beside the region follows it: a later insertion unites with
    // the member it touches.
    ASSERT_TRUE(lib.add_shape_to_cell_unchecked(cell, L(3), rect(65, 5, 75, 15)));
    EXPECT_EQ(lib.get_cell(cell)->cell_boundary.shapes.size(), 3u);
    EXPECT_EQ(twice_area(polygons_of(lib.get_cell(cell)->cell_boundary)), 2 * (100 + 100 + 100 + 75));
  }
}

Boundary l_master() {
  return Boundary({Shape(Polygon::make({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}))}, {{0, 0}, {20, 20}});
}

// A square ring as compaction leaves one: the outline counter-clockwise, the
// hole clockwise.
Boundary ring_master() {
  return Boundary({Shape(Polygon::make({{0, 0}, {20, 0}, {20, 20}, {0, 20}})),
                   Shape(Polygon::make({{5, 5}, {5, 15}, {15, 15}, {15, 5}}))},
                  {{0, 0}, {20, 20}});
}

TEST(KeepOutUpkeep, mirrored_polygon_placement_adds_to_the_keep_out_it_overlaps) {
  // R0 at (0,5) and MX at (0,10): the strip y 5..10 is covered by both and
  // must stay in the parent's keep-out.
  Library lib("lib");
  const CellId master = lib.create_cell("l"), parent = lib.create_cell("p");
  lib.get_cell(master)->cell_boundary = l_master();
  ASSERT_TRUE(lib.add_instance_to_cell(parent, master, Instance{"a", master, {0, 5, Orientation::R0}}));
  ASSERT_TRUE(lib.add_instance_to_cell(parent, master, Instance{"b", master, {0, 10, Orientation::MX}}));
  const Boundary& kept = lib.get_cell(parent)->cell_boundary;
  // [0,20]x[0,15] + [0,10]x[15,25] + [0,10]x[-10,0], twice.
  EXPECT_EQ(twice_area(polygons_of(kept)), 1000);
  EXPECT_EQ(area_outside(Boundary({rect(0, 5, 20, 10)}, {{0, 5}, {20, 10}}), kept), 0);
}

TEST(KeepOutUpkeep, mirrored_placements_keep_the_turn_of_their_master_members) {
  enum class Entry { Insertion, CellAddInstance, Rebuild, Propagation };
  const Orientation mirrored[] = {Orientation::MX, Orientation::MX90, Orientation::MX180, Orientation::MX270};
  for (const bool ring : {false, true}) {
    const Boundary master_region = ring ? ring_master() : l_master();
    for (const Orientation o : mirrored) {
      // The mirrored copy placed so that its box starts at (3,7): it overlaps
      // the R0 copy at (0,5) whatever the orientation.
      const Vertex corner = apply(o, {0, 0}), far = apply(o, {20, 20});
      const Translate at{3 - std::min(corner.x, far.x), 7 - std::min(corner.y, far.y), o};
      const Translate r0{0, 5, Orientation::R0};
      const std::vector<Polygon> expected = union_of_placements({{&master_region, r0}, {&master_region, at}});
      const Boundary expected_region(std::vector<Shape>(expected.begin(), expected.end()), kEmptyAABB);
      for (const Entry entry : {Entry::Insertion, Entry::CellAddInstance, Entry::Rebuild, Entry::Propagation}) {
        SCOPED_TRACE(testing::Message() << (ring ? "ring " : "L ") << name_of(o) << " entry " << int(entry));
        Library lib = Library::with_technology("lib", Technology{});
        const CellId master = lib.create_cell("m"), parent = lib.create_cell("p");
        lib.get_cell(master)->cell_boundary = master_region;
        CellId checked = parent;
        switch (entry) {
          case Entry::Insertion:
            ASSERT_TRUE(lib.add_instance_to_cell(parent, master, Instance{"a", master, r0}));
            ASSERT_TRUE(lib.add_instance_to_cell(parent, master, Instance{"b", master, at}));
            break;
          case Entry::CellAddInstance:
            lib.get_cell(parent)->add_instance(Instance{"a", master, r0}, lib);
            lib.get_cell(parent)->add_instance(Instance{"b", master, at}, lib);
            break;
          case Entry::Rebuild:
            lib.get_cell(parent)->instances = {Instance{"a", master, r0}, Instance{"b", master, at}};
            lib.rebuild_cache_for_cell(parent);
            break;
          case Entry::Propagation: {
            // The mirrored copy reaches the grandparent through the middle
            // cell's placement, as a delta placed when the master arrives.
            const CellId top = lib.create_cell("t");
            ASSERT_TRUE(lib.add_instance_to_cell(top, master, Instance{"a", master, r0}));
            ASSERT_TRUE(lib.add_instance_to_cell(top, parent, Instance{"b", parent, at}));
            ASSERT_TRUE(lib.add_instance_to_cell(parent, master, Instance{"c", master, {}}));
            checked = top;
            break;
          }
        }
        const Boundary& kept = lib.get_cell(checked)->cell_boundary;
        EXPECT_EQ(area_outside(kept, expected_region), 0);
        EXPECT_EQ(area_outside(expected_region, kept), 0);
        EXPECT_EQ(twice_area(polygons_of(kept)), twice_area(expected));
      }
    }
  }
}

}  // namespace
}  // namespace vemra
