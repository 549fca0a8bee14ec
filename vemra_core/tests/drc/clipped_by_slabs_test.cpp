// The slab-by-slab clipping against one intersection of the same rings:
// random pieces strung along a line, overlapping their neighbours or
// touching them at a corner, now and then one long piece reaching over many
// slabs; rings that count against others (holes, rings crossing
// themselves); and the polygon width test, which clips its probes' pieces
// so.
#include "drc/checks/width/clipped_by_slabs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"

namespace vemra {
namespace {

PolygonF64 ring(std::vector<Vector2> v) {
  return PolygonF64::make(std::move(v));
}

// Mirrored about the diagonal, turning the same way as before.
std::vector<Vector2> mirrored(std::vector<Vector2> v) {
  for (Vector2& p : v) p = {p.y, p.x};
  std::reverse(v.begin(), v.end());
  return v;
}

// Slanted quadrilaterals along x (or y when `upright`), about `count` of
// them, touching or overlapping the last or apart, some wide with a notch
// reaching into them from above, and every 50th a bar under the 40 before.
std::vector<PolygonF64> string_of_pieces(std::mt19937& rng, int count, bool upright) {
  std::uniform_int_distribution<int> step(0, 6), lean(-7, 7), height(20, 300), kind(0, 9);
  std::uniform_real_distribution<double> off(0.0, 1.0);
  std::vector<PolygonF64> out;
  auto put = [&](std::vector<Vector2> v) { out.push_back(ring(upright ? mirrored(std::move(v)) : std::move(v))); };
  double x = 0.0;
  for (int k = 0; k < count; ++k) {
    const double w = 8.0 + step(rng), h = height(rng), l = lean(rng) + off(rng);
    if (kind(rng) == 0) {
      put({{x, 0},
           {x + 4 * w, 0},
           {x + 4 * w + l, h},
           {x + 2 * w + l, h},
           {x + 2 * w + l * 0.5, h * 0.5},
           {x + w + l, h},
           {x + l, h}});
      x += 4 * w;
    } else {
      put({{x, 0}, {x + w, 0}, {x + w + l, h}, {x + l, h}});
      x += w;
    }
    x += std::vector<double>{0.0, -3.0, 2.0}[static_cast<size_t>(step(rng) % 3)];
    if (k % 50 == 49) put({{x - 400, -10}, {x, -10}, {x, 5}, {x - 400, 5}});
  }
  return out;
}

struct Region {
  double x0, y0, x1, y1, area;
  size_t rings;
};

std::vector<Region> regions(std::vector<PolygonF64> united) {
  std::vector<Region> out;
  for (const std::vector<PolygonF64>& r : regions_of(std::move(united))) {
    const BoundsF64 b = float_bounds(r.front());
    double area = 0.0;
    for (const PolygonF64& p : r) area += signed_area(p.vertices());
    out.push_back({b.x0, b.y0, b.x1, b.y1, area, r.size()});
  }
  std::sort(out.begin(), out.end(),
            [](const Region& a, const Region& b) { return std::tie(a.x0, a.y0, a.x1) < std::tie(b.x0, b.y0, b.x1); });
  return out;
}

void expect_same_regions(const std::vector<Region>& slabbed, const std::vector<Region>& whole, const std::string& at) {
  ASSERT_EQ(slabbed.size(), whole.size()) << at;
  for (size_t k = 0; k < whole.size(); ++k) {
    const Region &a = slabbed[k], &b = whole[k];
    EXPECT_EQ(a.rings, b.rings) << at << " region " << k;
    for (auto [p, q] : {std::pair{a.x0, b.x0}, {a.y0, b.y0}, {a.x1, b.x1}, {a.y1, b.y1}})
      EXPECT_NEAR(p, q, 1e-3) << at << " region " << k;
    EXPECT_NEAR(a.area, b.area, 1e-3 * (b.x1 - b.x0 + b.y1 - b.y0)) << at << " region " << k;
    if (::testing::Test::HasFailure()) return;
  }
}

// A long region over the string: a wavy top that cuts the pieces across,
// slanted ends, and square holes, some of them clockwise as drawn and some
// counter-clockwise.
std::vector<PolygonF64> wavy_band(double length, bool upright) {
  std::vector<Vector2> outer{{-50, -5}, {length, -5}};
  for (double x = length; x > -50; x -= 7) outer.push_back({x, 120 + 90 * std::sin(x / 37)});
  std::vector<PolygonF64> out;
  auto put = [&](std::vector<Vector2> v) { out.push_back(ring(upright ? mirrored(std::move(v)) : std::move(v))); };
  put(outer);
  for (double x = 100, k = 0; x < length - 100; x += 613, ++k) {
    std::vector<Vector2> hole{{x, 10}, {x, 40}, {x + 30, 40}, {x + 30, 10}};
    if (static_cast<int>(k) % 2 == 1) std::reverse(hole.begin(), hole.end());
    put(hole);
  }
  return out;
}

TEST(ClippedBySlabs, gives_the_regions_of_one_intersection) {
  std::mt19937 rng(99);
  for (int round = 0; round < 2; ++round) {
    const bool upright = round == 1;
    const std::vector<PolygonF64> pieces = string_of_pieces(rng, 5000, upright);
    double length = 0.0;
    for (const PolygonF64& p : pieces) {
      const BoundsF64 b = float_bounds(p);
      length = std::fmax(length, upright ? b.y1 : b.x1);
    }
    const std::vector<PolygonF64> band = wavy_band(length, upright);
    expect_same_regions(regions(clipped_by_slabs(pieces, band)), regions(or_panic(intersection_f64(pieces, band))),
                        "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// A clockwise ring, or one crossing itself, counts against what other rings
// cover, wherever they lie: the part within the region is that of one
// intersection.
TEST(ClippedBySlabs, rings_that_count_against_others_give_the_part_of_one_intersection) {
  // Listed last but sorted first, each reaching over many runs of pieces.
  const std::vector<std::vector<Vector2>> against = {
      // A clockwise cut along the foot of the pieces.
      {{1, 0.5}, {1, 1.5}, {60000, 1.5}, {60000, 0.5}},
      // A long bow tie whose far lobe turns clockwise.
      {{1, 0.5}, {60000, 1.5}, {60000, 0.5}, {1, 1.5}},
  };
  for (size_t k = 0; k < against.size(); ++k) {
    std::mt19937 rng(7);
    std::vector<PolygonF64> pieces = string_of_pieces(rng, 5000, false);
    pieces.push_back(ring(against[k]));
    const std::vector<PolygonF64> band{ring({{-100, -50}, {70000, -50}, {70000, 400}, {-100, 400}})};
    double slabbed = 0.0, whole = 0.0;
    for (const Region& r : regions(clipped_by_slabs(pieces, band))) slabbed += r.area;
    for (const Region& r : regions(or_panic(intersection_f64(pieces, band)))) whole += r.area;
    EXPECT_NEAR(slabbed, whole, 1e-3) << "case " << k;
  }
}

// A comb of random slanted, 45° and rounded teeth drawn as one polygon, long
// enough for the slab-by-slab clipping: the polygon width test finds the
// regions of one union of both detectors' raw findings, whose probes'
// pieces are clipped in one intersection.
TEST(ClippedBySlabs, polygon_width_test_finds_the_regions_of_one_union_of_the_raw_findings) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> foot(1, 12), height(30, 600), kind(0, 5);
  std::vector<Vector2> comb;
  double x = 0.0;
  for (int t = 0; t < 5000; ++t) {
    const double f = 4.0 * foot(rng);
    const int k = kind(rng);
    comb.push_back({x, 0});
    if (k == 0) {
      comb.push_back({x + f / 2, f / 2});
    } else if (k == 1) {
      const double h = height(rng);
      for (int a = 1; a < 6; ++a)
        comb.push_back({std::round(x + f / 2 - f / 2 * std::cos(3.141592653589793 * a / 6)),
                        std::round(h + f / 2 * std::sin(3.141592653589793 * a / 6))});
    } else {
      comb.push_back({x + f / 2 + (k - 3) * f / 4, static_cast<double>(height(rng))});
    }
    x += f;
  }
  comb.push_back({x, 0});
  comb.push_back({x, -200});
  comb.push_back({0, -200});
  const std::vector<PolygonF64> polygons{ring(comb)};
  for (uint32_t w : {10u, 30u}) {
    const WidthThresholds th = WidthThresholds::of(w);
    std::vector<PolygonF64> kept;
    for (PolygonF64& p : collect_min_width_violations_raw(polygons, th))
      if (std::fabs(signed_area(p.vertices())) > th.a_min) kept.push_back(std::move(p));
    std::vector<PolygonF64> one_union;
    for (PolygonF64& p : run_f64(contours_f64(kept), {}, BooleanRule::SubjectUnion))
      if (std::fabs(signed_area(p.vertices())) > th.a_min) one_union.push_back(std::move(p));
    const std::vector<Region> whole = regions(std::move(one_union));
    EXPECT_GT(whole.size(), 1000u);
    expect_same_regions(regions(check_min_width_poly(polygons, w)), whole, "w " + std::to_string(w));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vemra
