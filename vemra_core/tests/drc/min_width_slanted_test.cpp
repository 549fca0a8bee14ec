// Big regions with slanted edges are opened by halves; the whole-layer check
// opens every region whole. On random layouts of 45°, off-grid and curved
// shapes, with holes and shapes crossing themselves, both find the same
// narrow regions, up to the overlay's rounding where a cut meets a slanted
// edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"

namespace vemra {
namespace {

constexpr double kPi = 3.141592653589793;

DRCRule width_rule(uint32_t w) {
  return DRCRule{"mw", "", RuleKind::min_width(w), RuleScope::intra({1, 0}), Severity::Error};
}

Vertex at(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// Shapes strung along the border of a box and along a line across it, each
// overlapping the next (some only just, making narrow joints), long along
// the string: octagons with 45° corners, circles of 64 sides, hexagons
// turned off 45°, 45° parallelograms, and now and then a five-point star
// crossing itself or a lone shape beside the string. One big region with
// two holes, its joints and some of its shapes narrower than w.
Cell random_string(std::mt19937& rng, int across, int up) {
  std::uniform_int_distribution<int> kind(0, 9), size(30, 90), gap(0, 20), turn(0, 359);
  Cell cell("top");
  struct Place {
    double x, y;
    bool upright;
  };
  std::vector<Place> places;
  const double pitch = 100.0;
  for (int k = 0; k < across; ++k) places.push_back({k * pitch, 0, false});
  for (int k = 0; k < up; ++k) places.push_back({across * pitch, k * pitch, true});
  for (int k = across; k > 0; --k) places.push_back({k * pitch, up * pitch, false});
  for (int k = up; k > 0; --k) places.push_back({0, k * pitch, true});
  for (int k = 1; k < across; ++k) places.push_back({k * pitch, (up / 2) * pitch, false});
  for (const Place& p : places) {
    // Local points (along the string, across it) placed at the centre.
    auto shape = [&](const std::vector<std::pair<double, double>>& local) {
      std::vector<Vertex> v;
      for (auto [u, t] : local) v.push_back(p.upright ? at(p.x + t, p.y + u) : at(p.x + u, p.y + t));
      cell.add_shape_unchecked({1, 0}, Polygon::make(std::move(v)));
    };
    auto regular = [&](double r, int sides, double turn_by) {
      std::vector<std::pair<double, double>> v;
      for (int k = 0; k < sides; ++k)
        v.push_back({r * std::cos(turn_by + 2 * kPi * k / sides), r * std::sin(turn_by + 2 * kPi * k / sides)});
      return v;
    };
    // Reaching the next centre's shape, give or take the gap.
    const double r = size(rng), rr = std::max(r, 60.0 + gap(rng));
    switch (kind(rng)) {
      case 0:
      case 1: {
        const double c = std::round(rr * 0.4), h = std::round(r / 2);
        shape({{-rr + c, -h},
               {rr - c, -h},
               {rr, -h + c},
               {rr, h - c},
               {rr - c, h},
               {-rr + c, h},
               {-rr, h - c},
               {-rr, -h + c}});
        break;
      }
      case 2:
      case 3:
        shape(regular(rr, 64, 0.0));
        break;
      case 4:
      case 5:
      case 6:
        shape(regular(rr, 6, turn(rng) * kPi / 180));
        break;
      case 7: {
        const double h = std::round(r * 0.6);
        shape({{-rr, -h}, {rr, -h}, {rr + 2 * h, h}, {-rr + 2 * h, h}});
        break;
      }
      case 8:
        // A five-point star drawn in one stroke: its centre is wound twice.
        shape(regular(rr, 5, 0.0));
        {
          std::vector<std::pair<double, double>> star;
          for (int k = 0; k < 5; ++k) star.push_back({rr * std::cos(4 * kPi * k / 5), rr * std::sin(4 * kPi * k / 5)});
          shape(star);
        }
        break;
      default:
        shape(regular(rr, 64, 0.0));
        shape({{-10, r * 2 + 40}, {30, r * 2 + 40}, {30, r * 2 + 40 + r * 0.6}, {-10, r * 2 + 40 + r * 0.6}});
    }
  }
  return cell;
}

// A finding as a text, rounded beyond the overlay's grid: the message, the
// figures and the region's box and area.
struct Finding {
  std::string message;
  double actual, x0, y0, x1, y1, area;
};

std::vector<Finding> findings(const std::vector<Violation>& vs) {
  std::vector<Finding> out;
  for (const Violation& v : vs) {
    const PolygonF64& region = *v.location().geometry.as_region();
    const BoundsF64 b = float_bounds(region);
    out.push_back({v.message(), v.actual_dbu(), b.x0, b.y0, b.x1, b.y1, std::fabs(signed_area(region.vertices()))});
  }
  std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1, a.actual) < std::tie(b.x0, b.y0, b.x1, b.y1, b.actual);
  });
  return out;
}

// The findings agree one for one, each within `tolerance` DBU (DBU² for the
// area, relative to the perimeter of the box).
void expect_same_findings(const std::vector<Finding>& fast, const std::vector<Finding>& plain, double tolerance,
                          const std::string& at) {
  ASSERT_EQ(fast.size(), plain.size()) << at;
  for (size_t k = 0; k < fast.size(); ++k) {
    const Finding &a = fast[k], &b = plain[k];
    EXPECT_EQ(a.message, b.message) << at << " finding " << k;
    EXPECT_NEAR(a.actual, b.actual, tolerance) << at << " finding " << k;
    for (auto [p, q] : {std::pair{a.x0, b.x0}, {a.y0, b.y0}, {a.x1, b.x1}, {a.y1, b.y1}})
      EXPECT_NEAR(p, q, tolerance) << at << " finding " << k;
    EXPECT_NEAR(a.area, b.area, tolerance * 2 * ((b.x1 - b.x0) + (b.y1 - b.y0))) << at << " finding " << k;
  }
}

size_t vertex_count(const std::vector<PolygonF64>& rings) {
  size_t n = 0;
  for (const PolygonF64& r : rings) n += r.vertices().size();
  return n;
}

TEST(MinWidthSlanted, big_slanted_regions_opened_by_halves_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(3535);
  size_t total = 0;
  for (int round = 0; round < 3; ++round) {
    Cell cell = random_string(rng, 240 + 20 * round, 8);
    // The string is one region big enough to be opened by halves.
    std::vector<ContourF64> contours;
    for (const PolygonF64& p : layer_polygon_f64s(cell, 1)) contours.push_back(p.to_ccw());
    size_t biggest = 0;
    for (const std::vector<PolygonF64>& region :
         regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion)))
      biggest = std::max(biggest, vertex_count(region));
    // 24000 DBU and more across: halved at least twice at these widths.
    ASSERT_GT(biggest, 8192u) << "round " << round;
    for (uint32_t w : {40u, 55u}) {
      const std::vector<Finding> fast = findings(check_min_width(cell, {1, 0}, width_rule(w), w));
      const std::vector<Finding> plain = findings(check_min_width_whole_layer(cell, {1, 0}, width_rule(w), w));
      expect_same_findings(fast, plain, 1e-3, "round " + std::to_string(round) + " w " + std::to_string(w));
      if (HasFailure()) return;
      total += plain.size();
    }
  }
  EXPECT_GT(total, 100u);
}

double perimeter(const std::vector<PolygonF64>& rings) {
  double sum = 0.0;
  for (const PolygonF64& r : rings)
    for (size_t i = 0, n = r.vertices().size(); i < n; ++i) {
      const Vector2 a = r.vertices()[i], b = r.vertices()[(i + 1) % n];
      sum += std::hypot(b.x - a.x, b.y - a.y);
    }
  return sum;
}

// One drawn polygon of slanted teeth of random height and width, some
// narrower than w, on a bar: the opening by halves leaves what the whole
// opening leaves.
TEST(MinWidthSlanted, opening_by_halves_leaves_what_the_whole_opening_leaves) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int32_t> foot(3, 40), height(50, 900), lean(-1, 1);
  for (int round = 0; round < 3; ++round) {
    std::vector<Vector2> ring;
    double x = 0;
    for (int t = 0; t < 4500; ++t) {
      // Each tip over its own foot, whole DBU: a simple drawn polygon.
      const double f = 4 * foot(rng), h = height(rng), l = lean(rng) * f / 4;
      ring.push_back({x, 0});
      ring.push_back({x + f / 2 + l, h});
      x += f;
    }
    ring.push_back({x, 0});
    ring.push_back({x, -200});
    ring.push_back({0, -200});
    const std::vector<PolygonF64> rings = {PolygonF64::make(std::move(ring))};
    for (uint32_t w : {10u, 30u}) {
      const WidthThresholds th = WidthThresholds::of(w);
      const std::optional<TiledOpening> tiled = opening_by_tiles(rings, th.r, th.wf, true);
      ASSERT_TRUE(tiled.has_value());
      ASSERT_FALSE(tiled->nothing_eroded);
      const std::vector<PolygonF64> whole =
          or_panic(difference_f64(rings, grown_back(regions_of(offset_rings_f64(rings, -th.r)), th.r)));
      EXPECT_GT(test::total_area(whole), 1000.0);
      // Nothing of either lies outside the other, beyond slivers of the
      // overlay's rounding: its grid of 1/65536 DBU along the edges.
      const double band = perimeter(rings) * 2.0 / 65536.0;
      EXPECT_LT(test::total_area(or_panic(difference_f64(whole, tiled->remainder))), band) << round << " w " << w;
      EXPECT_LT(test::total_area(or_panic(difference_f64(tiled->remainder, whole))), band) << round << " w " << w;
      // Drawn, the polygon goes the same way through the width test.
      if (w == 10) {
        const auto fast = morphological_opening_violations(rings[0], th);
        const auto plain = morphological_opening_violations_rings(rings, th);
        EXPECT_NEAR(test::total_area(fast), test::total_area(plain), perimeter(rings) * 2.0 / 65536.0) << round;
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vemra
