/*
 * Exercises the Library's insertion entry points against the derived data they keep up. Checked
 * insertion refuses shapes that fall in a forbidden halo, reports on standard error and leaves the
 * cell unchanged. The per-layer interaction regions and the cell keep-out built shape by shape
 * must agree with rebuild_cache_for_cell. Keep-out deltas reach parents and grandparents through
 * each instance's transform. Instance insertion refuses unknown cells and cycles. with_rules
 * builds a library from a rule-setting function, and capture pairs an insertion's result with what
 * it printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/printers.hpp"
#include "insertion/interaction.hpp"
#include "insertion/placement.hpp"
#include "library/library.hpp"
#include "support/regions.hpp"

namespace vemra {
namespace {

using test::enclosure;
using test::intra_spacing;
using test::L;
using test::rect;
using test::spacing;

// Runs the rule setter on a default Technology and hands the result to a library named "lib".
// Captureless lambdas convert to this function pointer.
Library with_rules(void (*rules)(Technology&)) {
  Technology tech;
  rules(tech);
  return Library::with_technology("lib", tech);
}

// An insertion's return value together with all text it wrote to standard error while running.
struct Captured {
  bool result;
  std::string err;
};

// Starts gtest's stderr capture just before f and stops it right after, so every capture is
// closed. f must return something convertible to bool.
template <class F>
Captured capture(F&& f) {
  testing::internal::CaptureStderr();
  bool r = f();
  return {r, testing::internal::GetCapturedStderr()};
}

TEST(CheckedInsertion, refuses_a_shape_in_another_layers_halo_and_changes_nothing) {
  Library lib = with_rules([](Technology& t) { spacing(t, L(1), L(2), 50); });
  CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 100, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(300, 0, 310, 10)));
  // A full copy taken before the refused insertion, so the version, the shape count and the region
  // boxes can be compared afterwards.
  const Cell before = *lib.get_cell(top);

  // x 120..130 lies 20 from the L(1) square's edge at x 100, well inside the 50 spacing halo.
  Captured c = capture([&] { return lib.add_shape_to_cell(top, L(2), rect(120, 0, 130, 10)); });
  EXPECT_FALSE(c.result);
  EXPECT_NE(c.err.find("error[drc::shape_rejected]: shape rejected on layer LayerId { layer: 2, datatype: 0 } in "
                       "cell 'top': violates DRC constraints"),
            std::string::npos)
      << c.err;
  EXPECT_NE(c.err.find("help: Use `add_shape_relative`"), std::string::npos) << c.err;
  // The report must end in a newline.
  EXPECT_EQ(c.err.back(), '\n');
  const Cell& after = *lib.get_cell(top);
  // An unchanged version shows that the refusal was not counted as an edit.
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.layers.at(L(2)).shapes.size(), 1u);
  EXPECT_EQ(after.layers.at(L(1)).interactions.at(L(2)).forbidden.aabb,
            before.layers.at(L(1)).interactions.at(L(2)).forbidden.aabb);
  EXPECT_EQ(after.cell_boundary.aabb, before.cell_boundary.aabb);

  // x 150 is exactly 50 from x 100, so a shape at the halo's border distance is legal.
  EXPECT_TRUE(lib.add_shape_to_cell(top, L(2), rect(150, 0, 160, 10)));  // flush with the halo
}

TEST(CheckedInsertion, the_first_shape_of_a_layer_is_checked_too) {
  Library lib = with_rules([](Technology& t) { spacing(t, L(1), L(2), 50); });
  CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 100, 100)));
  Captured c = capture([&] { return lib.add_shape_to_cell(top, L(2), rect(120, 0, 130, 10)); });
  EXPECT_FALSE(c.result);
  // The refused shape does not even create the layer entry.
  EXPECT_EQ(lib.get_cell(top)->get_layer(L(2)), nullptr);
  EXPECT_TRUE(lib.add_shape_to_cell(top, L(2), rect(200, 0, 210, 10)));
}

TEST(CheckedInsertion, unknown_cells_are_reported_on_standard_error) {
  Library lib = with_rules([](Technology& t) { spacing(t, L(1), L(2), 50); });
  // Id(9) was never created. The checked path reports it as a layer with no geometry, and the
  // unchecked path prints a one-line not-found message.
  Captured checked = capture([&] { return lib.add_shape_to_cell(CellId::id(9), L(1), rect(0, 0, 1, 1)); });
  EXPECT_FALSE(checked.result);
  EXPECT_NE(checked.err.find("error[drc::layer_not_found]: Cell 'Id(9)' cannot be checked: layer LayerId { layer: 1, "
                             "datatype: 0 } contains no geometry"),
            std::string::npos)
      << checked.err;
  Captured unchecked = capture([&] { return lib.add_shape_to_cell_unchecked(CellId::id(9), L(1), rect(0, 0, 1, 1)); });
  EXPECT_FALSE(unchecked.result);
  EXPECT_EQ(unchecked.err, "add_shape_to_cell_unchecked: cell Id(9) not found\n");
}

TEST(CheckedInsertion, without_a_technology_only_the_shape_is_added) {
  Library lib("lib");
  CellId top = lib.create_cell("top");
  // The second square overlaps the first. With no rules both are stored, and no interaction or
  // keep-out is built.
  EXPECT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 10, 10)));
  EXPECT_TRUE(lib.add_shape_to_cell(top, L(1), rect(5, 5, 15, 15)));
  const Cell& cell = *lib.get_cell(top);
  EXPECT_EQ(cell.layers.at(L(1)).shapes.size(), 2u);
  EXPECT_TRUE(cell.layers.at(L(1)).interactions.empty());
  EXPECT_EQ(cell.cell_boundary.aabb, AABB::EMPTY);
  // Each stored shape bumps the version once: two insertions give 2.
  EXPECT_EQ(cell.version, 2u);
}

TEST(MaintainedInsertion, same_layer_halos_are_kept_and_survive_a_full_rebuild) {
  Library lib = with_rules([](Technology& t) { intra_spacing(t, L(1), 30); });
  CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 10, 10)));
  const Layer& layer = lib.get_cell(top)->layers.at(L(1));
  // The 10x10 square grown by 30 on every side: -30..40 in both axes.
  EXPECT_EQ(layer.interactions.at(L(1)).forbidden.aabb, (AABB{{-30, -30}, {40, 40}}));
  // Shape-by-shape upkeep leaves both stamps unset. Only the rebuild below is shown setting
  // rules_stamp (see PerCellRebuild).
  EXPECT_FALSE(layer.rules_stamp.has_value());
  EXPECT_FALSE(layer.cell_stamp.has_value());
  // The keep-out carries the spacing too.
  EXPECT_EQ(lib.get_cell(top)->cell_boundary.aabb, (AABB{{-30, -30}, {40, 40}}));

  // The rebuild must recreate the same-layer entry with the same box, and checking must still use
  // it.
  lib.rebuild_cache_for_cell(top);
  const Layer& rebuilt = lib.get_cell(top)->layers.at(L(1));
  ASSERT_EQ(rebuilt.interactions.count(L(1)), 1u);
  EXPECT_EQ(rebuilt.interactions.at(L(1)).forbidden.aabb, (AABB{{-30, -30}, {40, 40}}));
  // x 35 is 25 from the square's edge at x 10, inside the 30 spacing.
  Captured c = capture([&] { return lib.add_shape_to_cell(top, L(1), rect(35, 0, 45, 10)); });
  EXPECT_FALSE(c.result);
}

TEST(MaintainedInsertion, an_outer_layer_shape_replaces_the_inner_layers_complement) {
  Library lib = with_rules([](Technology& t) { enclosure(t, L(1), L(2), 10); });
  CellId top = lib.create_cell("top");
  // An inner shape far from any outer area, so that the inner layer exists before the outer shapes
  // arrive.
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(1000, 1000, 1010, 1010)));
  ASSERT_TRUE(lib.add_shape_to_cell_unchecked(top, L(1), rect(0, 0, 50, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell_unchecked(top, L(1), rect(50, 0, 100, 100)));
  const Cell& cell = *lib.get_cell(top);
  // The box reaches 10 beyond the two halves' united 0..100 square.
  EXPECT_EQ(cell.layers.at(L(2)).interactions.at(L(1)).forbidden.aabb, (AABB{{-10, -10}, {110, 110}}));
  // 45..55 straddles the seam at x 50 yet is legal, so the halves act as one outer area. 95..105
  // crosses the outer edge at 100 and is refused.
  EXPECT_TRUE(is_legal_placement(rect(45, 45, 55, 55), {}, cell, L(2)));
  EXPECT_FALSE(is_legal_placement(rect(95, 45, 105, 55), {}, cell, L(2)));
  // The outer layer must now cover the enclosure of the inner shape it reaches.
  EXPECT_EQ(cell.layers.at(L(1)).interactions.at(L(2)).required.aabb, (AABB{{990, 990}, {1020, 1020}}));
  // A strip only 995..1005 wide in x does not cover the required 990..1020 span, so it is refused.
  EXPECT_FALSE(is_legal_placement(rect(995, 0, 1005, 2000), {}, cell, L(1)));
}

// Spacing and enclosure on one pair write the same entry of the inner
// layer: a new outer shape must not wipe the halos of the earlier ones (nor
// its own), whichever rule comes first, or insertion would accept what a
// full rebuild forbids.
TEST(MaintainedInsertion, an_outer_layer_shape_keeps_the_spacing_halos_of_its_entry) {
  struct Case {
    const char* name;
    void (*rules)(Technology&);
  };
  // The same spacing and enclosure on L(1) and L(2), set up in two orders by the support helpers.
  const Case cases[] = {
      {"enclosure first", test::enclosure_then_spacing},
      {"spacing first, named the other way", test::spacing_then_enclosure},
  };
  // Both 12 to 15 DBU from an outer shape, outside the enclosure's clip:
  // only the spacing halo forbids them.
  const Shape near_first = rect(-19, 40, -12, 50);
  // near_first ends 12 left of the first square's edge at x 0. near_second starts 15 right of the
  // second square's edge at x 400. far ends 30 away.
  const Shape near_second = rect(415, 40, 418, 50);
  const Shape far = rect(-40, 40, -30, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib = with_rules(c.rules);
    const CellId top = lib.create_cell("top");
    ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(1000, 1000, 1010, 1010)));  // the inner layer exists
    ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 100, 100)));
    ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(300, 0, 400, 100)));
    // The first pass sees the regions as insertion kept them. The second rebuilds them, and both
    // must give the same answers.
    for (bool rebuilt : {false, true}) {
      SCOPED_TRACE(rebuilt ? "after a full rebuild" : "kept shape by shape");
      if (rebuilt) lib.rebuild_cache_for_cell(top);
      const Cell& cell = *lib.get_cell(top);
      EXPECT_FALSE(is_legal_placement(near_first, {}, cell, L(2)));
      EXPECT_FALSE(is_legal_placement(near_second, {}, cell, L(2)));
      EXPECT_TRUE(is_legal_placement(far, {}, cell, L(2)));
    }
  }
  // The same through checked insertion, without a rebuild in between.
  Library lib = with_rules(cases[0].rules);
  const CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(1000, 1000, 1010, 1010)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 100, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(300, 0, 400, 100)));
  // The checked insertion must refuse the same shape, not only is_legal_placement.
  EXPECT_FALSE(capture([&] { return lib.add_shape_to_cell(top, L(2), near_first); }).result);
  EXPECT_TRUE(lib.add_shape_to_cell(top, L(2), far));
}

TEST(MaintainedInsertion, a_layer_without_rules_gets_a_plain_keep_out_carried_to_every_instance) {
  Library lib = with_rules([](Technology& t) { spacing(t, L(1), L(2), 50); });
  CellId child = lib.create_cell("child");
  CellId parent = lib.create_cell("parent");
  // Both instances exist before the child has any shape, so the later shape must travel up through
  // each of them.
  ASSERT_TRUE(lib.add_instance_to_cell(parent, child, Instance{"a", child, {0, 0, Orientation::R0}}));
  ASSERT_TRUE(lib.add_instance_to_cell(parent, child, Instance{"b", child, {100, 0, Orientation::R0}}));
  // L(5) has no rule, so the keep-out takes the shape ungrown.
  ASSERT_TRUE(lib.add_shape_to_cell(child, L(5), rect(0, 0, 10, 10)));
  const Cell& c = *lib.get_cell(child);
  EXPECT_TRUE(c.layers.at(L(5)).interactions.empty());
  EXPECT_EQ(c.cell_boundary.aabb, (AABB{{0, 0}, {10, 10}}));
  const Cell& p = *lib.get_cell(parent);
  // One copy per instance, at 0..10 and 100..110 in x, giving the box 0..110.
  EXPECT_EQ(p.cell_boundary.shapes.size(), 2u);
  EXPECT_EQ(p.cell_boundary.aabb, (AABB{{0, 0}, {110, 10}}));
}

TEST(Propagation, a_child_shape_reaches_parent_and_grandparent_placed_by_both_instances) {
  Library lib = with_rules([](Technology& t) { spacing(t, L(8), L(9), 50); });
  CellId child = lib.create_cell("child");
  CellId parent = lib.create_cell("parent");
  CellId grand = lib.create_cell("grand");
  // R90 maps (x,y) to (-y,x). The child's 0..10 by 0..20 rectangle becomes x -20..0, y 0..10, then
  // is shifted by 100 to x 80..100.
  ASSERT_TRUE(lib.add_instance_to_cell(parent, child, Instance{"c", child, {100, 0, Orientation::R90}}));
  ASSERT_TRUE(lib.add_instance_to_cell(grand, parent, Instance{"p", parent, {0, 1000, Orientation::R0}}));
  ASSERT_TRUE(lib.add_shape_to_cell(child, L(1), rect(0, 0, 10, 20)));
  // L(1) has no rule here, since the spacing names L(8) and L(9), so the rectangle arrives
  // ungrown.
  EXPECT_EQ(lib.get_cell(parent)->cell_boundary.aabb, (AABB{{80, 0}, {100, 10}}));
  // The parent's box shifted by the grandparent's (0,1000) placement.
  EXPECT_EQ(lib.get_cell(grand)->cell_boundary.aabb, (AABB{{80, 1000}, {100, 1010}}));
  EXPECT_EQ(lib.get_cell(child)->parents.count(parent), 1u);
  EXPECT_EQ(lib.get_cell(parent)->parents.count(grand), 1u);
}

TEST(InstanceInsertion, unknown_cells_and_cycles_are_refused_without_change) {
  Library lib("lib");
  CellId a = lib.create_cell("a");
  CellId b = lib.create_cell("b");
  // An unknown parent or an unknown child is refused before anything else.
  EXPECT_FALSE(lib.add_instance_to_cell(CellId::id(77), a, Instance{"x", a, {}}));
  EXPECT_FALSE(lib.add_instance_to_cell(a, CellId::id(77), Instance{"x", CellId::id(77), {}}));
  ASSERT_TRUE(lib.add_instance_to_cell(a, b, Instance{"b", b, {}}));
  CellId e = lib.create_cell("e");  // unrelated to both
  // instance_cell is the cell the instance names, which may differ from the child argument. Every
  // case must be refused.
  struct Case {
    const char* what;
    CellId parent, child, instance_cell;
  } cases[] = {
      {"the parent's own parent", b, a, a},
      {"the cell itself", a, a, a},
      {"an instance naming the parent", b, b, a},
      {"an unrelated child whose instance names the parent's parent", b, e, a},
  };
  for (const Case& c : cases) {
    // The version is read before each attempt, so a refusal must leave the parent unedited.
    const uint64_t version = lib.get_cell(c.parent)->version;
    EXPECT_FALSE(lib.add_instance_to_cell(c.parent, c.child, Instance{"x", c.instance_cell, {}})) << c.what;
    EXPECT_EQ(lib.get_cell(c.parent)->version, version) << c.what;
  }
  // A parent recorded without a matching instance counts as well.
  CellId d = lib.create_cell("d");
  // A parent record entered by hand, with no instance behind it.
  lib.get_cell(d)->parents.insert(b);
  // b already lists d as a parent, so d containing b would close a cycle.
  EXPECT_FALSE(lib.add_instance_to_cell(d, b, Instance{"b", b, {}}));
  EXPECT_FALSE(lib.add_instance_to_cell(d, e, Instance{"b", b, {}}));  // only the instance names it
  // Neither refusal left a parent record behind.
  EXPECT_EQ(lib.get_cell(b)->parents.count(d), 0u);
  EXPECT_EQ(lib.get_cell(e)->parents.count(d), 0u);
  // Naming e itself is accepted, since nothing links e to d.
  EXPECT_TRUE(lib.add_instance_to_cell(d, e, Instance{"e", e, {}}));
}

TEST(Propagation, ends_on_a_cyclic_parent_record) {
  Library lib("lib");
  CellId a = lib.create_cell("a");
  CellId b = lib.create_cell("b");
  // Built by hand: each instantiates the other and records it as parent.
  lib.get_cell(a)->instances.push_back(Instance{"b", b, {10, 0, Orientation::R0}});
  lib.get_cell(b)->instances.push_back(Instance{"a", a, {0, 10, Orientation::R0}});
  lib.get_cell(a)->parents.insert(b);
  lib.get_cell(b)->parents.insert(a);
  Boundary delta;
  delta.push(rect(0, 0, 1, 1));
  // Propagation follows the parent records, and this one leads from a through b back to a, so it
  // has to stop there.
  lib.propagate_cell_boundary_delta(a, delta);
  // The unit square placed by b's instance of a at (0,10) lands at 0..1 by 10..11.
  EXPECT_EQ(lib.get_cell(b)->cell_boundary.aabb, (AABB{{0, 10}, {1, 11}}));
  EXPECT_EQ(lib.get_cell(a)->cell_boundary.aabb, AABB::EMPTY);  // not carried round to itself
}

TEST(PerCellRebuild, needs_a_technology_and_recomputes_the_keep_out) {
  Library plain("lib");
  CellId top = plain.create_cell("top");
  // Without a technology, the rebuild keeps the hand-pushed keep-out piece and sets no stamp.
  plain.get_cell(top)->add_shape_unchecked(L(1), rect(0, 0, 10, 10));
  plain.get_cell(top)->cell_boundary.push(rect(500, 500, 501, 501));
  plain.rebuild_cache_for_cell(top);
  EXPECT_EQ(plain.get_cell(top)->cell_boundary.aabb, (AABB{{500, 500}, {501, 501}}));
  EXPECT_FALSE(plain.get_cell(top)->layers.at(L(1)).rules_stamp.has_value());

  Library lib = with_rules([](Technology& t) { spacing(t, L(1), L(2), 5); });
  CellId child = lib.create_cell("child");
  lib.get_cell(child)->cell_boundary.push(rect(0, 0, 4, 4));
  CellId cell = lib.create_cell("top");
  Cell& c = *lib.get_cell(cell);
  c.add_shape_unchecked(L(1), rect(0, 0, 10, 10));
  c.add_shape_unchecked(L(2), rect(100, 0, 110, 10));
  c.instances.push_back(Instance{"c", child, {1000, 0, Orientation::R0}});
  // A stale keep-out piece that the rebuild must drop.
  c.cell_boundary.push(rect(-500, -500, -499, -499));
  lib.rebuild_cache_for_cell(cell);
  const Cell& r = *lib.get_cell(cell);
  // The L(1) square grown by 5 gives -5..15, the L(2) square gives 95..115, and the child's 0..4
  // at x 1000 gives 1000..1004. Their union box is -5..1004 by -5..15.
  EXPECT_EQ(r.cell_boundary.aabb, (AABB{{-5, -5}, {1004, 15}}));
  // After a rebuild the stamp equals the technology's rules_version.
  EXPECT_EQ(r.layers.at(L(1)).rules_stamp, lib.technology->rules_version());
  // The L(1) square grown by the spacing of 5.
  EXPECT_EQ(r.layers.at(L(2)).interactions.at(L(1)).forbidden.aabb, (AABB{{-5, -5}, {15, 15}}));
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// A polygon of two vertices stored where it touches nothing has no area: it
// is kept among the shapes, left out of the outlines, and later shapes that
// reach it are inserted and compacted, on every insertion path, whatever
// the rules (enclosure unites the outer layer's outline, spacing grows it,
// no rule keeps a plain keep-out).
TEST(ShortPolygon, stored_alone_it_stops_no_later_insertion_on_any_path) {
  const Shape segment = Polygon::make({{500, 500}, {520, 520}});
  // No rule, enclosure in each direction between L(1) and L(2), and same-layer spacing on L(1).
  void (*const rule_sets[])(Technology&) = {
      [](Technology&) {},
      [](Technology& t) { enclosure(t, L(1), L(2), 5); },
      [](Technology& t) { enclosure(t, L(2), L(1), 5); },
      [](Technology& t) { intra_spacing(t, L(1), 5); },
  };
  // Cell inserts into a bare Cell outside any library. NoTechnology uses the unchecked path of a
  // library without rules.
  enum class Path { Cell, Checked, Unchecked, NoTechnology };
  for (const Path path : {Path::Cell, Path::Checked, Path::Unchecked, Path::NoTechnology}) {
    for (size_t r = 0; r < std::size(rule_sets); ++r) {
      SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", rules " << r);
      Library lib = path == Path::NoTechnology ? Library("lib") : with_rules(rule_sets[r]);
      const CellId id = lib.create_cell("c");
      Cell plain("c");
      // The default branch serves both the Unchecked and NoTechnology paths.
      auto insert = [&](const Shape& s) {
        switch (path) {
          case Path::Cell:
            plain.add_shape_compacted(L(1), s);
            return true;
          case Path::Checked:
            return lib.add_shape_to_cell(id, L(1), s);
          default:
            return lib.add_shape_to_cell_unchecked(id, L(1), s);
        }
      };
      const Cell& cell = path == Path::Cell ? plain : *lib.get_cell(id);
      ASSERT_TRUE(insert(rect(0, 0, 30, 30)));
      ASSERT_TRUE(insert(segment));
      // Two shapes are stored but only the square forms an outline, so the box stays 0..30.
      EXPECT_EQ(cell.get_layer(L(1))->shapes.size(), 2u);
      EXPECT_EQ(cell.get_layer(L(1))->boundary().shapes.size(), 1u);
      EXPECT_EQ(cell.get_layer(L(1))->boundary().aabb, (AABB{{0, 0}, {30, 30}}));
      for (const Shape& s : cell.cell_boundary.shapes) EXPECT_FALSE(is_short_polygon(s));
      // Over the segment, twice (the checked insertion refuses the second in
      // the first one's own halo): stored and compacted each time.
      const size_t attempts = path == Path::Checked ? 1 : 2;
      // Each rectangle overlaps the segment's stretch near (505,505) to (520,520).
      for (size_t k = 0; k < attempts; ++k) ASSERT_TRUE(insert(rect(505, 505, 530, 530)));
      EXPECT_EQ(cell.get_layer(L(1))->shapes.size(), 2 + attempts);
      // The rectangles raise the layer's box to 530 on both axes.
      EXPECT_EQ(cell.get_layer(L(1))->boundary().aabb, (AABB{{0, 0}, {530, 530}}));
      if (path == Path::Cell) {
        // The square and the merged rectangles give two outlines. The remaining checks need a
        // library, so this path stops here.
        EXPECT_EQ(cell.get_layer(L(1))->boundary().shapes.size(), 2u);
        continue;
      }
      // A copy of the cell goes on as the cell would, and so does a rebuild.
      Cell copy = cell;
      copy.add_shape_compacted(L(1), rect(510, 510, 540, 540));
      EXPECT_EQ(copy.get_layer(L(1))->boundary().shapes.size(), 2u);
      lib.rebuild_cache_for_cell(id);
    }
  }
}

}  // namespace
}  // namespace vemra
