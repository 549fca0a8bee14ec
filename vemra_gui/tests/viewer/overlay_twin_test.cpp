// The fast overlay (layers united before they grow, repeated shapes and
// clusters grown once and moved) against the plain one on random layouts.
#include <gtest/gtest.h>

#include <random>

#include "geo/boolean.hpp"
#include "geo/ring.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::add_rule;
using testing::quiet_viewer;

constexpr LayerId kP{1, 0};
constexpr LayerId kQ{2, 0};

double twice_area(const std::vector<Polygon>& polygons) {
  double sum = 0;
  for (const Polygon& p : polygons) sum += static_cast<double>(ring_twice_area<Vertex, &Vertex::x, &Vertex::y>(std::span<const Vertex>(p.vertices().data(), p.vertices().size())));
  return sum;
}

// Twice the area covered by exactly one of the two regions (non-zero rule).
double twice_area_apart(const std::vector<Polygon>& a, const std::vector<Polygon>& b) {
  auto contours = [](const std::vector<Polygon>& ps) { return contours_int(ps); };
  return twice_area(run_int(contours(a), contours(b), BooleanRule::Difference)) +
         twice_area(run_int(contours(b), contours(a), BooleanRule::Difference));
}

size_t vertex_count(const std::vector<Polygon>& polygons) {
  size_t n = 0;
  for (const Polygon& p : polygons) n += p.vertices().size();
  return n;
}

// A random cluster of rectangles and L-shaped polygons near the origin.
std::vector<std::pair<LayerId, Shape>> random_cluster(std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(0, 1500), size(20, 600), count(1, 5), coin(0, 3);
  std::vector<std::pair<LayerId, Shape>> shapes;
  for (int n = count(rng); n > 0; --n) {
    const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    const LayerId layer = coin(rng) == 0 ? kQ : kP;
    if (coin(rng) == 0) {
      const int cx = x + w / 3, cy = y + h / 3;
      shapes.push_back({layer, Shape(Polygon::make({{x, y}, {x + w, y}, {x + w, cy}, {cx, cy}, {cx, y + h}, {x, y + h}}))});
    } else {
      shapes.push_back({layer, Shape(Rectangle::make({x, y}, {x + w, y + h}))});
    }
  }
  return shapes;
}

// Clusters repeated across the layout, some overlapping their neighbours.
Library random_layout(std::mt19937& rng) {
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
      if (s == 0) x = place(rng), y = place(rng);
      else if (s == 1) x += 1700;
      else if (s == 2) x += 800, y += 300;
    }
  }
  return lib;
}

TEST(OverlayTwin, fast_overlay_covers_the_same_regions_as_the_plain_one_on_random_layouts) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<uint32_t> spacing(1, 400), enclosure(1, 60);
  for (int round = 0; round < 40; ++round) {
    Technology tech;
    add_rule(tech, "p.sp", RuleKind::min_spacing(spacing(rng)), RuleScope::intra(kP));
    add_rule(tech, "pq.sp", RuleKind::min_spacing(spacing(rng)), RuleScope::inter(kP, kQ));
    add_rule(tech, "pq.enc", RuleKind::min_enclosure(enclosure(rng)), RuleScope::inter(kP, kQ));
    const LayoutViewer viewer = quiet_viewer(random_layout(rng), tech);
    const std::vector<OverlayEntry> fast = viewer.collect_overlay_entries();
    const std::vector<OverlayEntry> plain = viewer.collect_overlay_entries_plain();
    ASSERT_EQ(fast.size(), plain.size()) << "round " << round;
    for (size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", entry " << i);
      EXPECT_EQ(fast[i].layer, plain[i].layer);
      EXPECT_EQ(fast[i].label, plain[i].label);
      EXPECT_EQ(fast[i].color, plain[i].color);
      EXPECT_EQ(fast[i].is_enclosure, plain[i].is_enclosure);
      if (!fast[i].label) {
        // A single shape's halo moved along is the halo made in place.
        EXPECT_EQ(fast[i].polygons, plain[i].polygons);
        continue;
      }
      // Whole regions: the same area, up to the rounding of a crossing
      // (half a unit along each edge that meets one).
      const double slack = 2.0 * static_cast<double>(vertex_count(fast[i].polygons) + vertex_count(plain[i].polygons));
      EXPECT_LE(twice_area_apart(fast[i].polygons, plain[i].polygons), slack);
      EXPECT_NEAR(twice_area(fast[i].polygons), twice_area(plain[i].polygons), slack);
    }
  }
}

}  // namespace
}  // namespace vemra
