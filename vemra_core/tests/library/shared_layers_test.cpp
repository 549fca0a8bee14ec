// Copies of cells and libraries share layer storage until one side changes a
// layer; what either side sees must stay exactly what a deep copy would show.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "insertion/insertion_check.hpp"
#include "insertion/interaction.hpp"
#include "library/cell.hpp"
#include "library/library.hpp"
#include "support/regions.hpp"
#include "support/stops.hpp"
#include "util/parallel.hpp"

namespace vemra {
namespace {

using test::L;
using test::rect;
using test::spacing;

// Whether both maps hold the very same storage for `id` (neither has changed
// it since they were copied from one another).
bool shares_layer(const LayerMap& a, const LayerId& id, const LayerMap& b) {
  const Layer* layer = a.get(id);
  return layer != nullptr && layer == b.get(id);
}

// Everything a layer holds, as plain values that compare by content.
struct LayerPicture {
  std::vector<AABB> shapes;
  std::vector<AABB> outline;
  AABB outline_box;
  std::map<uint16_t, std::vector<AABB>> forbidden;
  std::map<uint16_t, std::vector<AABB>> required;
  std::optional<uint64_t> rules_stamp;
  std::optional<uint64_t> cell_stamp;
  friend bool operator==(const LayerPicture&, const LayerPicture&) = default;
};

std::vector<AABB> boxes(const std::vector<Shape>& shapes) {
  std::vector<AABB> out;
  for (const Shape& s : shapes) out.push_back(s.aabb());
  return out;
}

// By (layer, datatype).
std::map<std::pair<uint16_t, uint16_t>, LayerPicture> picture(const Cell& cell) {
  std::map<std::pair<uint16_t, uint16_t>, LayerPicture> out;
  for (const auto& [id, layer] : cell.layers) {
    LayerPicture& p = out[{id.layer, id.datatype}];
    p.shapes = boxes(layer.shapes);
    p.outline = boxes(layer.boundary().shapes);
    p.outline_box = layer.boundary().aabb;
    for (const auto& [neighbour, entry] : layer.interactions) {
      p.forbidden[neighbour.layer] = boxes(entry.forbidden.shapes);
      p.required[neighbour.layer] = boxes(entry.required.shapes);
    }
    p.rules_stamp = layer.rules_stamp;
    p.cell_stamp = layer.cell_stamp;
  }
  return out;
}

// Two layers with shapes and regions: a spacing rule between them.
Technology two_layer_rules() {
  Technology tech;
  spacing(tech, L(1), L(2), 20);
  return tech;
}

Cell two_layer_cell(const Technology& tech) {
  Cell cell("top");
  cell.add_shape_unchecked(L(1), rect(0, 0, 100, 100));
  cell.add_shape_unchecked(L(1), rect(100, 0, 200, 50));
  cell.add_shape_unchecked(L(2), rect(300, 0, 310, 10));
  cell.compact_boundaries();
  rebuild_interaction_cache(cell, tech);
  return cell;
}

// Every way the core changes a layer of a cell.
struct Change {
  const char* name;
  std::function<void(Cell&, const Technology&)> apply;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all = {
      {"add_shape_unchecked", [](Cell& c, const Technology&) { c.add_shape_unchecked(L(1), rect(0, 200, 5, 205)); }},
      {"add_shape_compacted", [](Cell& c, const Technology&) { c.add_shape_compacted(L(1), rect(200, 0, 250, 20)); }},
      {"add_shape on a new layer", [](Cell& c, const Technology&) { c.add_shape_compacted(L(3), rect(0, 0, 1, 1)); }},
      {"checked insertion",
       [](Cell& c, const Technology& t) {
         InsertionChecker checker;
         checker.insert(c, t, L(2), rect(240, 0, 250, 10));
       }},
      {"unchecked insertion",
       [](Cell& c, const Technology&) {
         InsertionChecker checker;
         checker.insert_unchecked(c, L(1), rect(150, 40, 260, 60));
         checker.insert_unchecked(c, L(1), rect(250, 60, 255, 70));  // the incremental path
       }},
      {"region rebuild after a new shape",
       [](Cell& c, const Technology& t) {
         c.add_shape_unchecked(L(2), rect(-50, 0, -40, 10));
         rebuild_interaction_cache(c, t);
       }},
      {"region update for a new shape",
       [](Cell& c, const Technology& t) {
         c.add_shape_unchecked(L(2), rect(0, 150, 10, 160));
         update_cache_for_new_shape(c, L(2), rect(0, 150, 10, 160), t, true);
       }},
      {"region merge",
       [](Cell& c, const Technology&) {
         Boundary far;
         far.push(rect(900, 900, 910, 910));
         c.layers.edit_at(L(1)).merge_to_forbidden(L(2), far);
       }},
      {"stamps", [](Cell& c, const Technology&) { c.layers.edit_at(L(2)).rules_stamp.reset(); }},
  };
  return all;
}

TEST(SharedLayers, a_change_through_either_copy_is_never_seen_through_the_other) {
  const Technology tech = two_layer_rules();
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    for (bool change_the_copy : {true, false}) {
      SCOPED_TRACE(change_the_copy ? "the copy changes" : "the original changes");
      Cell original = two_layer_cell(tech);
      const auto before = picture(original);
      Cell copy = original;
      Cell& changed = change_the_copy ? copy : original;
      const Cell& kept = change_the_copy ? original : copy;
      change.apply(changed, tech);
      EXPECT_NE(picture(changed), before) << "the change must show in the changed cell";
      EXPECT_EQ(picture(kept), before);
      // The other side is still the same value after the changed side goes.
      Cell survivor = kept;
      if (change_the_copy) {
        copy = Cell("gone");
      } else {
        original = Cell("gone");
      }
      EXPECT_EQ(picture(survivor), before);
    }
  }
}

TEST(SharedLayers, a_copy_shares_every_layer_and_a_change_copies_only_the_changed_one) {
  const Technology tech = two_layer_rules();
  Cell original = two_layer_cell(tech);
  Cell copy = original;
  EXPECT_TRUE(shares_layer(copy.layers, L(1), original.layers));
  EXPECT_TRUE(shares_layer(copy.layers, L(2), original.layers));
  // Reading through the copy, and compacting outlines that are compact
  // already, copy nothing.
  EXPECT_EQ(copy.get_layer(L(1))->shapes.size(), 2u);
  copy.compact_boundaries();
  EXPECT_TRUE(shares_layer(copy.layers, L(1), original.layers));

  const Layer* layer2 = original.get_layer(L(2));
  copy.add_shape_compacted(L(1), rect(0, 300, 10, 310));
  EXPECT_FALSE(shares_layer(copy.layers, L(1), original.layers));
  EXPECT_TRUE(shares_layer(copy.layers, L(2), original.layers));
  EXPECT_EQ(copy.get_layer(L(2)), layer2);

  // Once a side holds a layer alone, changing it again copies nothing.
  Layer* own = copy.edit_layer(L(1));
  EXPECT_EQ(copy.edit_layer(L(1)), own);
  EXPECT_EQ(original.edit_layer(L(1)), original.get_layer(L(1)));
  EXPECT_EQ(copy.edit_layer(L(9)), nullptr);
  EXPECT_THROW(copy.layers.edit_at(L(9)), std::out_of_range);
}

TEST(SharedLayers, a_stopped_insertion_into_a_shared_layer_leaves_both_copies_as_they_were) {
  const Technology tech = two_layer_rules();
  Cell original = two_layer_cell(tech);
  Cell copy = original;
  const auto before = picture(original);
  const uint64_t version = copy.version;
  // Two vertices: compacting the layer stops.
  EXPECT_NE(test::stop_message([&] { copy.add_shape_compacted(L(1), Polygon::make({{5, 5}, {20, 20}})); }), "");
  EXPECT_EQ(picture(copy), before);
  EXPECT_EQ(picture(original), before);
  EXPECT_EQ(copy.version, version);
}

TEST(SharedLayers, library_copies_keep_their_cells_apart) {
  Library lib = Library::with_technology("lib", two_layer_rules());
  const CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 100, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(300, 0, 310, 10)));
  const auto before = picture(*lib.get_cell(top));

  Library copy = lib;
  ASSERT_TRUE(copy.add_shape_to_cell(top, L(2), rect(400, 0, 410, 10)));
  ASSERT_TRUE(copy.add_shape_to_cell_unchecked(top, L(1), rect(0, 0, 110, 10)));
  EXPECT_EQ(picture(*lib.get_cell(top)), before);
  EXPECT_EQ(copy.get_cell(top)->get_layer(L(2))->shapes.size(), 2u);

  // A cell taken out of a library and a cell stored into one are values too.
  Cell taken = *lib.get_cell(top);
  taken.add_shape_unchecked(L(2), rect(600, 0, 610, 10));
  EXPECT_EQ(picture(*lib.get_cell(top)), before);
  const CellId stored = lib.add_cell(taken);
  taken.add_shape_unchecked(L(2), rect(700, 0, 710, 10));
  EXPECT_EQ(lib.get_cell(stored)->get_layer(L(2))->shapes.size(), 2u);
  ASSERT_TRUE(lib.add_shape_to_cell_unchecked(stored, L(2), rect(800, 0, 810, 10)));
  EXPECT_EQ(taken.get_layer(L(2))->shapes.size(), 3u);
}

TEST(SharedLayers, copies_changed_on_several_threads_at_once_stay_apart) {
  const Technology tech = two_layer_rules();
  const Cell original = two_layer_cell(tech);
  const auto before = picture(original);
  constexpr size_t kThreads = 8;
  std::vector<Cell> copies(kThreads, Cell("x"));
  run_in_parallel(kThreads, [&](size_t k) {
    copies[k] = original;  // copied from the one source on every thread
    const auto x = static_cast<int32_t>(1000 * (k + 1));
    copies[k].add_shape_compacted(L(1), rect(x, 0, x + 10, 10));
    copies[k].add_shape_compacted(L(1), rect(x + 10, 0, x + 20, 10));
  });
  EXPECT_EQ(picture(original), before);
  for (size_t k = 0; k < kThreads; ++k) {
    const auto x = static_cast<int32_t>(1000 * (k + 1));
    const Layer& layer = *copies[k].get_layer(L(1));
    ASSERT_EQ(layer.shapes.size(), 4u) << k;
    EXPECT_EQ(layer.shapes[3].aabb(), (AABB{{x + 10, 0}, {x + 20, 10}}));
    // The two new boxes abut, so the outline unites them into one member.
    EXPECT_EQ(layer.boundary().shapes.size(), 2u) << k;
  }
}

}  // namespace
}  // namespace vemra
