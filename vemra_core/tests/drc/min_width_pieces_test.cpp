// Regions drawn as overlapping convex shapes (chains of hexagons, polygons
// crossing at random, narrow joints and deep overlaps) are passed without
// the opening when their shapes show that it gives them back: wherever that
// verdict is given the opening leaves nothing, and the check finds what the
// whole-layer check finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/checks/width/wide_pieces.hpp"
#include "drc/checks/width/wide_slanted.hpp"
#include "drc/checks/width/width_probes.hpp"
#include "drc/layer_shapes.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

constexpr double kPi = 3.141592653589793;

Vertex at(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// A cluster of two to five convex shapes, each placed from the one before
// at a random direction and a random part of their radii: from deep
// overlaps to narrow joints to shapes that miss each other. Regular polygons
// of 3 to 8, 16 or 64 sides, turned at random, and bars at any angle, some
// narrower than w.
std::vector<std::vector<Vertex>> random_cluster(std::mt19937& rng, double x0, double y0) {
  std::uniform_int_distribution<int> count(2, 5), kind(0, 9), radius(45, 120), degrees(0, 359);
  std::uniform_real_distribution<double> reach(0.3, 1.05);
  std::vector<std::vector<Vertex>> shapes;
  double x = x0, y = y0, last = 0.0;
  const int n = count(rng);
  for (int s = 0; s < n; ++s) {
    const double r = radius(rng), turn = degrees(rng) * kPi / 180;
    if (s > 0) {
      const double a = degrees(rng) * kPi / 180, d = reach(rng) * (r + last);
      x += d * std::cos(a), y += d * std::sin(a);
    }
    last = r;
    std::vector<Vertex> v;
    const int k = kind(rng);
    if (k <= 1) {
      // A bar r·2 long and r·0.7 wide.
      for (auto [u, t] : {std::pair{-1.0, -0.35}, {1.0, -0.35}, {1.0, 0.35}, {-1.0, 0.35}})
        v.push_back(
            at(x + r * (u * std::cos(turn) - t * std::sin(turn)), y + r * (u * std::sin(turn) + t * std::cos(turn))));
    } else {
      const int sides = k <= 7 ? k + 1 : (k == 8 ? 16 : 64);
      for (int q = 0; q < sides; ++q)
        v.push_back(at(x + r * std::cos(turn + 2 * kPi * q / sides), y + r * std::sin(turn + 2 * kPi * q / sides)));
    }
    shapes.push_back(std::move(v));
  }
  return shapes;
}

// The union of the shapes, each region an outer ring counter-clockwise and
// its holes clockwise.
std::vector<std::vector<PolygonF64>> regions_of_shapes(const std::vector<PolygonF64>& shapes) {
  std::vector<ContourF64> contours;
  for (const PolygonF64& p : shapes) contours.push_back(p.to_ccw());
  return test::oriented_regions(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion));
}

double area(const std::vector<PolygonF64>& rings) {
  double sum = 0.0;
  for (const PolygonF64& r : rings) sum += signed_area(r.vertices());
  return std::fabs(sum);
}

PolygonF64 float_polygon(const std::vector<Vertex>& v) {
  std::vector<Vector2> points;
  for (const Vertex& p : v) points.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  return PolygonF64::make(std::move(points));
}

// Pairs of one regular polygon (4, 6, 8 or 64 sides, radius 80, turned by
// 0 to 40°) drawn twice, the second moved by 1 DBU steps along a line at
// 0, 30 or 45° from touching to deep overlap: the joint narrows through w
// one step at a time.
std::vector<std::vector<PolygonF64>> sliding_pairs() {
  std::vector<std::vector<PolygonF64>> out;
  for (int sides : {4, 6, 8, 64})
    for (int turn = 0; turn <= 40; turn += 10)
      for (int along : {0, 30, 45})
        for (int d = 60; d <= 160; ++d) {
          std::vector<PolygonF64> pair;
          for (double c : {0.0, static_cast<double>(d)}) {
            std::vector<Vertex> v;
            const double a = along * kPi / 180;
            for (int q = 0; q < sides; ++q) {
              const double t = turn * kPi / 180 + 2 * kPi * q / sides;
              v.push_back(at(c * std::cos(a) + 80 * std::cos(t), c * std::sin(a) + 80 * std::sin(t)));
            }
            pair.push_back(float_polygon(v));
          }
          out.push_back(std::move(pair));
        }
  return out;
}

// A necklace of 8 to 40 regular polygons (6, 8 or 16 sides, radius 50 to
// 100, turned at random) on a circle, each overlapping the next by a random
// amount: a region with a hole, both rings notched at every joint.
std::vector<std::vector<Vertex>> random_necklace(std::mt19937& rng, double x0, double y0) {
  std::uniform_int_distribution<int> count(8, 40), kind(0, 2), radius(50, 100), degrees(0, 359);
  std::uniform_real_distribution<double> pitch(0.9, 1.7);
  const int n = count(rng), k = kind(rng), sides = k == 0 ? 6 : (k == 1 ? 8 : 16);
  const double r = radius(rng), turn = degrees(rng) * kPi / 180;
  const double around = pitch(rng) * r / (2 * std::sin(kPi / n));
  std::vector<std::vector<Vertex>> shapes;
  for (int j = 0; j < n; ++j) {
    const double cx = x0 + around * std::cos(2 * kPi * j / n), cy = y0 + around * std::sin(2 * kPi * j / n);
    std::vector<Vertex> v;
    for (int q = 0; q < sides; ++q)
      v.push_back(at(cx + r * std::cos(turn + 2 * kPi * q / sides), cy + r * std::sin(turn + 2 * kPi * q / sides)));
    shapes.push_back(std::move(v));
  }
  return shapes;
}

// The sliding pairs, 1500 random clusters and 300 necklaces.
std::vector<std::vector<PolygonF64>> shape_cases() {
  std::mt19937 rng(6061);
  std::vector<std::vector<PolygonF64>> cases = sliding_pairs();
  for (int c = 0; c < 1800; ++c) {
    std::vector<PolygonF64> shapes;
    for (std::vector<Vertex>& v : c < 1500 ? random_cluster(rng, 0, 0) : random_necklace(rng, 0, 0))
      shapes.push_back(float_polygon(v));
    cases.push_back(std::move(shapes));
  }
  return cases;
}

TEST(MinWidthPieces, a_region_said_to_be_given_back_by_its_shapes_loses_nothing_to_the_opening) {
  const std::vector<std::vector<PolygonF64>> cases = shape_cases();
  size_t one_region = 0, given_back = 0, beyond_the_sweep = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const std::vector<PolygonF64>& shapes = cases[c];
    const std::vector<std::vector<PolygonF64>> regions = regions_of_shapes(shapes);
    if (regions.size() != 1) continue;
    ++one_region;
    for (uint32_t w : {30u, 50u, 80u}) {
      const WidthThresholds th = WidthThresholds::of(w);
      if (!opening_gives_back_by_pieces(regions[0], shapes, th.r)) continue;
      ++given_back;
      beyond_the_sweep += opening_gives_back(regions[0], th.r) ? 0 : 1;
      // Before the clean-up and the area bound: what the opening leaves is
      // slivers of the rounding along the boundary, two grid steps of
      // 1/65536 DBU thick.
      const std::vector<PolygonF64> opened = grown_back(regions_of(offset_rings_f64(regions[0], -th.r)), th.r);
      const double left = area(or_panic(difference_f64(regions[0], opened)));
      EXPECT_LT(left, test::rings_perimeter(regions[0]) * 2.0 / 65536) << "cluster " << c << " w " << w;
      EXPECT_TRUE(morphological_opening_violations_rings(regions[0], th).empty()) << "cluster " << c << " w " << w;
      if (HasFailure()) return;
    }
  }
  // The verdict is given often, and often where the sweep gives none; and
  // not always.
  EXPECT_GT(given_back, one_region / 4) << one_region << " " << beyond_the_sweep;
  EXPECT_LT(given_back, one_region * 3);
  EXPECT_GT(beyond_the_sweep, given_back / 4) << beyond_the_sweep << " of " << given_back;
}

// Wherever the shapes show that no probe meets the boundary nearer than w,
// the probes find no strip; in regions with holes too.
TEST(MinWidthPieces, where_the_shapes_leave_the_probes_no_narrow_chord_the_probes_find_nothing) {
  size_t tried = 0, missed = 0;
  const std::vector<std::vector<PolygonF64>> cases = shape_cases();
  for (size_t c = 0; c < cases.size(); ++c) {
    const std::vector<std::vector<PolygonF64>> regions = regions_of_shapes(cases[c]);
    // One region: its shapes; otherwise each region that is one ring, alone.
    for (const std::vector<PolygonF64>& region : regions) {
      const std::vector<PolygonF64> shapes = regions.size() == 1 ? cases[c] : std::vector<PolygonF64>{region[0]};
      if (regions.size() > 1 && region.size() > 1) continue;
      for (double w : {30.0, 50.0, 80.0}) {
        ++tried;
        if (!probes_miss_by_pieces(region, shapes, w)) continue;
        ++missed;
        EXPECT_TRUE(probes_find_no_strip(region, w)) << "case " << c << " w " << w;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(missed, tried / 4) << missed << " of " << tried;
  EXPECT_LT(missed, tried);
}

TEST(MinWidthPieces, clusters_of_convex_shapes_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(5150);
  size_t total = 0;
  for (int round = 0; round < 3; ++round) {
    // The sliding pairs, then random clusters 1500 DBU apart, then
    // necklaces 3000 apart.
    Cell cell("top");
    if (round == 0) {
      const std::vector<std::vector<PolygonF64>> pairs = sliding_pairs();
      for (size_t c = 0; c < pairs.size(); ++c)
        for (const PolygonF64& p : pairs[c]) {
          std::vector<Vertex> v;
          for (const Vector2& q : p.vertices()) v.push_back(at(q.x + (c % 40) * 1500.0, q.y + (c / 40) * 1500.0));
          cell.add_shape_unchecked({1, 0}, Polygon::make(std::move(v)));
        }
    } else {
      const double apart = round == 1 ? 1500.0 : 3000.0;
      for (int c = 0; c < (round == 1 ? 600 : 200); ++c) {
        const double x = (c % 20) * apart, y = (c / 20) * apart;
        for (std::vector<Vertex>& v : round == 1 ? random_cluster(rng, x, y) : random_necklace(rng, x, y))
          cell.add_shape_unchecked({1, 0}, Polygon::make(std::move(v)));
      }
    }
    for (uint32_t w : {30u, 50u, 80u}) {
      total += test::expect_findings_of_the_whole_layer_check(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 1000u);
}

}  // namespace
}  // namespace vemra
