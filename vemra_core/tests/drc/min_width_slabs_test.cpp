// What the opening removes from a big region is found slab by slab; the
// whole-layer check takes each difference in one overlay. Both give the same
// parts, and the same findings on random layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/checks/width/sliced_difference.hpp"
#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

constexpr double kPi = 3.141592653589793;

// Parts of more than `a_min`, each as its box and area, in the order of
// their boxes.
struct Part {
  double x0, y0, x1, y1, area;
};

std::vector<Part> parts(std::vector<PolygonF64> contours, double a_min) {
  std::vector<Part> out;
  for (const std::vector<PolygonF64>& region : regions_of(std::move(contours))) {
    double area = 0.0;
    for (const PolygonF64& ring : region) area += signed_area(ring.vertices());
    if (!(std::fabs(area) > a_min)) continue;
    const BoundsF64 b = float_bounds(region.front());
    out.push_back({b.x0, b.y0, b.x1, b.y1, std::fabs(area)});
  }
  // Ordered by boxes rounded beyond the overlay's grid, which moves a part's
  // corner by a few 1/65536 DBU.
  auto key = [](const Part& p) {
    return std::tuple{std::round(p.x0 * 100), std::round(p.y0 * 100), std::round(p.x1 * 100), std::round(p.y1 * 100)};
  };
  std::sort(out.begin(), out.end(), [&](const Part& a, const Part& b) { return key(a) < key(b); });
  return out;
}

// The parts cleaned of slivers as the check cleans them: shrunk and grown
// back by eps, each grown alone. Where the parts reach a cut, the union that
// joins them may also join slivers of the overlay's rounding to them, at a
// point or along a stretch of no width; the clean-up drops those.
std::vector<PolygonF64> cleaned(const std::vector<PolygonF64>& contours, const WidthThresholds& th) {
  std::vector<PolygonF64> out;
  for (const std::vector<PolygonF64>& shrunk : regions_of(offset_rings_f64(contours, -th.eps)))
    for (PolygonF64& p : offset_rings_f64(shrunk, th.eps)) out.push_back(std::move(p));
  return out;
}

// A bar with teeth of random foot, height and lean on both sides, the feet
// of neighbouring teeth meeting at a point, now and then a rounded tooth or
// a slanted one, and square holes in the bar: the opening removes the thin
// teeth, and two removed teeth meet at a point where they stand side by
// side, which a cut through that point would join into one part.
std::vector<PolygonF64> toothed_bar(std::mt19937& rng, int teeth) {
  std::uniform_int_distribution<int32_t> foot(2, 12), height(20, 400), kind(0, 5);
  std::vector<Vector2> top, bottom;
  double x = 0;
  for (int t = 0; t < teeth; ++t) {
    const double f = 4 * foot(rng);
    const int k = kind(rng);
    top.push_back({x, 100});
    bottom.push_back({x, 0});
    if (k == 0) {
      for (int a = 1; a < 6; ++a)
        top.push_back({std::round(x + f / 2 - f / 2 * std::cos(kPi * a / 6)),
                       std::round(100 + height(rng) / 4 + f / 2 * std::sin(kPi * a / 6))});
    } else {
      top.push_back({x + f / 2 + (k - 3) * f / 4, 100.0 + height(rng)});
    }
    bottom.push_back({x + f / 2 + (k % 3 - 1) * f / 4, -1.0 * height(rng)});
    x += f;
  }
  std::vector<Vector2> ring;
  for (const Vector2& p : bottom) ring.push_back(p);
  ring.push_back({x, 0});
  ring.push_back({x, 100});
  for (size_t k = top.size(); k-- > 0;) ring.push_back(top[k]);
  std::vector<PolygonF64> rings{PolygonF64::make(std::move(ring))};
  for (double hx = 100; hx + 40 < x; hx += 300)
    rings.push_back(PolygonF64::make({{hx, 30}, {hx, 70}, {hx + 40, 70}, {hx + 40, 30}}));
  return rings;
}

// A zigzag of 1200 long edges each running across the whole box, joined by
// a post at its left: every cut across the box meets every edge, so halving
// it makes no slab smaller.
std::vector<PolygonF64> zigzag() {
  std::vector<Vector2> ring;
  for (int k = 0; k < 1200; ++k) ring.push_back({k % 2 == 0 ? 0.0 : 20000.0, 30.0 * k + (k % 3) * 7.0});
  ring.push_back({-300, 30.0 * 1200});
  ring.push_back({-300, 0});
  return {PolygonF64::make(std::move(ring))};
}

TEST(MinWidthSlabs, the_difference_by_slabs_has_the_parts_of_the_difference_in_one_overlay) {
  std::mt19937 rng(1717);
  size_t total = 0;
  for (int round = 0; round < 4; ++round) {
    const std::vector<PolygonF64> rings = round < 3 ? toothed_bar(rng, 2000 + 500 * round) : zigzag();
    for (uint32_t w : {10u, 16u, 40u}) {
      const WidthThresholds th = WidthThresholds::of(w);
      const std::vector<PolygonF64> opened = grown_back(regions_of(offset_rings_f64(rings, -th.r)), th.r);
      const std::vector<PolygonF64> sliced = difference_by_slabs(rings, opened);
      const std::vector<PolygonF64> whole = or_panic(difference_f64(rings, opened));
      const std::string at = "round " + std::to_string(round) + " w " + std::to_string(w);
      // Nothing of either lies outside the other beyond slivers of the
      // overlay's rounding.
      const double band = test::rings_perimeter(rings) * 2.0 / 65536.0;
      EXPECT_LT(test::total_area(or_panic(difference_f64(whole, sliced))), band) << at;
      EXPECT_LT(test::total_area(or_panic(difference_f64(sliced, whole))), band) << at;
      // Cleaned as the check cleans them, the parts are the same.
      const std::vector<Part> a = parts(cleaned(sliced, th), th.a_min), b = parts(cleaned(whole, th), th.a_min);
      ASSERT_EQ(a.size(), b.size()) << at;
      for (size_t k = 0; k < a.size(); ++k) {
        for (auto [p, q] : {std::pair{a[k].x0, b[k].x0}, {a[k].y0, b[k].y0}, {a[k].x1, b[k].x1}, {a[k].y1, b[k].y1}})
          EXPECT_NEAR(p, q, 1e-3) << at << " part " << k;
        EXPECT_NEAR(a[k].area, b[k].area, 1e-3 * 2 * ((b[k].x1 - b[k].x0) + (b[k].y1 - b[k].y0))) << at;
      }
      total += b.size();
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 1000u);
}

}  // namespace
}  // namespace vemra
