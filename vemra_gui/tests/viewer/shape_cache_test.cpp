/*
 * Checks that a viewer built from a library caches the same placed shapes that the library's
 * flattening of the viewer's selected cell produces. It also checks that a chain of 100000 nested
 * cells is resolved to its one leaf shape. Shapes are reduced to a layer number and a bounding
 * box. Both lists are sorted before comparison, so the order in which the viewer visits instances
 * does not matter.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "viewer/layout_viewer.hpp"
#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::quiet_viewer;

using Placed = std::tuple<uint16_t, int32_t, int32_t, int32_t, int32_t>;  // layer, box

// Keeps only the first field of LayerId and the box corners, so two shapes with equal boxes on the
// same layer compare equal; the comparison is of multisets of boxes, not outlines.
Placed placed(LayerId layer, const Shape& shape) {
  const AABB& b = shape.aabb();
  return {layer.layer, b.min.x, b.min.y, b.max.x, b.max.y};
}

TEST(ShapeCache, holds_exactly_the_shapes_of_the_flattened_cell) {
  // Random acyclic hierarchies: cell k only places cells above k.
  std::mt19937 rng(11);
  // The fixed seed 11 makes all twenty random hierarchies the same on every run.
  for (int round = 0; round < 20; ++round) {
    Library lib("lib");
    const int n = 6;
    std::vector<CellId> ids;
    for (int k = 0; k < n; ++k) ids.push_back(lib.create_cell(fmt::format("c{}", k)));
    for (int k = 0; k < n; ++k) {
      Cell& cell = *lib.get_cell(ids[k]);
      // Each cell gets between 0 and 2 shapes.
      for (int s = 0, count = int(rng() % 3); s < count; ++s) {
        const int32_t x = int32_t(rng() % 1000), y = int32_t(rng() % 1000);
        const LayerId layer{uint16_t(1 + rng() % 3), 0};
        if (rng() % 2) {
          cell.add_shape_unchecked(layer, Rectangle::make({x, y}, {x + 10, y + 20}));
        } else {
          cell.add_shape_unchecked(layer, Polygon::make({{x, y}, {x + 30, y}, {x, y + 7}}));
        }
      }
      // Only cells with a higher index are placed, so no cycle can form. Each such pair gets an
      // instance with probability one third and one of 8 orientations.
      for (int j = k + 1; j < n; ++j) {
        if (rng() % 3 == 0) {
          const auto orientation = static_cast<Orientation>(rng() % 8);
          cell.instances.push_back(
              Instance{"i", ids[j], Translate{int32_t(rng() % 5000), int32_t(rng() % 5000), orientation}});
        }
      }
    }
    // Whichever cell the viewer selects is the one flattened below, so the test does not depend on
    // that choice.
    const LayoutViewer viewer = quiet_viewer(lib);
    std::vector<Placed> cached;
    for (const CachedShape& s : viewer.shape_cache) cached.push_back(placed(s.layer, s.shape));
    auto flat = lib.flatten(*viewer.selected_cell);
    // Flattening must succeed and yield a cell; a missing result would make the comparison
    // meaningless.
    ASSERT_TRUE(flat.ok());
    ASSERT_TRUE(flat.value().has_value());
    std::vector<Placed> flattened;
    for (const auto& [id, layer] : flat.value()->layers) {
      for (const Shape& s : layer.shapes) flattened.push_back(placed(id, s));
    }
    // Sorting both lists turns the comparison into an order-free multiset check.
    std::sort(cached.begin(), cached.end());
    std::sort(flattened.begin(), flattened.end());
    EXPECT_EQ(cached, flattened) << "round " << round;
  }
}

TEST(ShapeCache, very_deep_hierarchy_is_walked_without_recursion) {
  // 100000 levels, each placing the next one 1 DBU to the right.
  constexpr int kDepth = 100000;
  Library lib("deep");
  std::vector<CellId> ids;
  for (int k = 0; k < kDepth; ++k) ids.push_back(lib.create_cell(fmt::format("c{}", k)));
  // Every level adds a translation of {1, 0}, so the leaf sits 99999 instances below the top cell.
  for (int k = 0; k + 1 < kDepth; ++k) lib.get_cell(ids[k])->instances.push_back(Instance{"i", ids[k + 1], {1, 0}});
  lib.get_cell(ids.back())->add_shape_unchecked(LayerId{5, 0}, Rectangle::make({0, 0}, {1, 1}));

  const LayoutViewer viewer = quiet_viewer(std::move(lib));
  EXPECT_EQ(viewer.selected_cell, ids.front());
  ASSERT_EQ(viewer.shape_cache.size(), 1u);
  // The leaf rectangle at the origin picks up 99999 one-unit shifts, so its minimum x is kDepth -
  // 1.
  EXPECT_EQ(viewer.shape_cache[0].shape.aabb().min, (Vertex{kDepth - 1, 0}));
  // Only layer 5 appears in the design, so exactly one layer style is expected.
  EXPECT_EQ(viewer.layer_styles.size(), 1u);
}

}  // namespace
}  // namespace vemra
