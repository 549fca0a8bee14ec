// Big regions with slanted edges are opened by halves, and regions whose
// opening gives them back are passed without it; the whole-layer check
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
#include "drc/checks/width/wide_slanted.hpp"
#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

constexpr double kPi = 3.141592653589793;

// A regular polygon of `sides` corners on a circle of radius r about the
// origin, its first corner turned by `turn_by`, as (u, t) points.
std::vector<std::pair<double, double>> regular(double r, int sides, double turn_by) {
  std::vector<std::pair<double, double>> v;
  for (int k = 0; k < sides; ++k)
    v.push_back({r * std::cos(turn_by + 2 * kPi * k / sides), r * std::sin(turn_by + 2 * kPi * k / sides)});
  return v;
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
      total += test::expect_findings_of_the_whole_layer_check(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 100u);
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
      const double band = test::rings_perimeter(rings) * 2.0 / 65536.0;
      EXPECT_LT(test::total_area(or_panic(difference_f64(whole, tiled->remainder))), band) << round << " w " << w;
      EXPECT_LT(test::total_area(or_panic(difference_f64(tiled->remainder, whole))), band) << round << " w " << w;
      // Drawn, the polygon goes the same way through the width test.
      if (w == 10) {
        const auto fast = morphological_opening_violations(rings[0], th);
        const auto plain = morphological_opening_violations_rings(rings, th);
        EXPECT_NEAR(test::total_area(fast), test::total_area(plain), test::rings_perimeter(rings) * 2.0 / 65536.0)
            << round;
      }
      if (HasFailure()) return;
    }
  }
}

// Many small regions, most of them wide: chains of one to four shapes
// (octagons, 64-gons, hexagons turned off 45°, 45° parallelograms) joined
// with random overlap, some only just (narrow joints); 45° Butt paths 40 to
// 80 wide; octagonal frames whose hole is sometimes near the outside; and
// now and then a five-point star crossing itself.
Cell random_clusters(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> kind(0, 9), size(30, 90), links(1, 4), overlap(-5, 60), turn(0, 359), width(4, 8),
      thick(30, 110);
  Cell cell("top");
  const int per_row = static_cast<int>(std::sqrt(count)) + 1;
  for (int c = 0; c < count; ++c) {
    const double x0 = (c % per_row) * 1200.0, y0 = (c / per_row) * 900.0;
    auto add = [&](const std::vector<std::pair<double, double>>& local, double cx, double cy) {
      std::vector<Vertex> v;
      for (auto [u, t] : local) v.push_back(at(cx + u, cy + t));
      cell.add_shape_unchecked({1, 0}, Polygon::make(std::move(v)));
    };
    auto octagon = [](double a, double b, double c) {
      return std::vector<std::pair<double, double>>{{-a + c, -b}, {a - c, -b}, {a, -b + c}, {a, b - c},
                                                    {a - c, b},   {-a + c, b}, {-a, b - c}, {-a, -b + c}};
    };
    const int k = kind(rng);
    if (k <= 5) {
      // A chain along x: each shape reaches the next by the overlap.
      const int shapes = links(rng);
      double x = x0;
      const int shape_kind = k % 4;
      for (int s = 0; s < shapes; ++s) {
        const double r = size(rng);
        switch (shape_kind) {
          case 0:
            add(octagon(r, std::round(r * (0.4 + 0.6 * (s % 2))), std::round(r * 0.3)), x, y0);
            break;
          case 1:
            add(regular(r, 64, 0.0), x, y0);
            break;
          case 2:
            add(regular(r, 6, turn(rng) * kPi / 180), x, y0);
            break;
          default: {
            const double h = std::round(r * 0.6);
            add({{-r, -h}, {r, -h}, {r + 2 * h, h}, {-r + 2 * h, h}}, x, y0);
          }
        }
        x += 2 * r - overlap(rng) + (shape_kind == 3 ? r * 0.6 : 0.0);
      }
    } else if (k <= 7) {
      std::vector<Vertex> points{at(x0, y0)};
      for (int s = 0; s < 6; ++s) {
        const Vertex last = points.back();
        points.push_back(s % 2 == 0 ? Vertex{last.x + 120, last.y} : Vertex{last.x + 120, last.y + 120});
      }
      cell.add_shape_unchecked({1, 0}, Path::make(std::move(points), 10 * width(rng), EndStyle::Butt));
    } else if (k == 8) {
      // An octagonal frame of four pieces: its wall is `t` thick.
      const double outer = 250, t = thick(rng), c = 80;
      const double inner = outer - t, ci = c * inner / outer;
      const auto o = octagon(outer, outer, c), i = octagon(inner, inner, ci);
      for (int q = 0; q < 4; ++q)
        add({o[2 * q], o[(2 * q + 1) % 8], o[(2 * q + 2) % 8], i[(2 * q + 2) % 8], i[(2 * q + 1) % 8], i[2 * q]}, x0,
            y0);
    } else {
      std::vector<std::pair<double, double>> star;
      const double r = 2.5 * size(rng);
      for (int q = 0; q < 5; ++q) star.push_back({r * std::cos(4 * kPi * q / 5), r * std::sin(4 * kPi * q / 5)});
      add(star, x0, y0);
    }
  }
  return cell;
}

// The regions of the layer, as the check unites them.
std::vector<std::vector<PolygonF64>> layer_regions(const Cell& cell) {
  std::vector<ContourF64> contours;
  for (const PolygonF64& p : layer_polygon_f64s(cell, 1)) contours.push_back(p.to_ccw());
  return test::oriented_regions(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion));
}

TEST(MinWidthSlanted, wide_regions_passed_without_the_opening_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(4242);
  size_t total = 0;
  for (int round = 0; round < 3; ++round) {
    Cell cell = random_clusters(rng, 400);
    for (uint32_t w : {40u, 55u, 70u}) {
      // Most regions are passed by, and not all: both ways are taken.
      size_t given_back = 0, regions = 0;
      for (const std::vector<PolygonF64>& region : layer_regions(cell)) {
        ++regions;
        given_back += opening_gives_back(region, WidthThresholds::of(w).r) ? 1 : 0;
      }
      EXPECT_GT(given_back, regions / 4) << "round " << round << " w " << w;
      EXPECT_LT(given_back, regions) << "round " << round << " w " << w;
      total += test::expect_findings_of_the_whole_layer_check(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 300u);
}

// Wherever the verdict is that the opening gives a region back, the opening
// leaves nothing of it, and the bands are found alike by the tree and by
// every pair.
TEST(MinWidthSlanted, a_region_said_to_be_given_back_loses_nothing_to_the_opening) {
  std::mt19937 rng(99);
  size_t given_back = 0, tried = 0;
  for (int round = 0; round < 2; ++round) {
    Cell cell = random_clusters(rng, 300);
    for (uint32_t w : {30u, 50u, 80u}) {
      const WidthThresholds th = WidthThresholds::of(w);
      for (const std::vector<PolygonF64>& region : layer_regions(cell)) {
        const bool verdict = opening_gives_back(region, th.r);
        ASSERT_EQ(verdict, opening_gives_back_by_pairs(region, th.r)) << "round " << round << " w " << w;
        ++tried;
        if (!verdict) continue;
        ++given_back;
        EXPECT_TRUE(morphological_opening_violations_rings(region, th).empty()) << "round " << round << " w " << w;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(given_back, tried / 3);
}

// Regions that the opening does not give back, each for another reason,
// and one that it does at every orientation.
TEST(MinWidthSlanted, regions_that_lose_something_to_the_opening_get_no_verdict) {
  using Ring = std::vector<Vector2>;
  auto octagon = [](double x, double y, double a, double b, double c) {
    return Ring{{x - a + c, y - b}, {x + a - c, y - b}, {x + a, y - b + c}, {x + a, y + b - c},
                {x + a - c, y + b}, {x - a + c, y + b}, {x - a, y + b - c}, {x - a, y - b + c}};
  };
  struct Case {
    std::string name;
    std::vector<Ring> rings;  // outer counter-clockwise, holes clockwise
  };
  Ring frame_hole = octagon(0, 0, 170, 170, 50);
  std::reverse(frame_hole.begin(), frame_hole.end());
  const std::vector<Case> narrow = {
      // Two wide octagons joined by a bar 20 wide.
      {"thin bridge", {{{-60, -100}, {60, -100}, {100, -60}, {100, -10}, {200, -10}, {200, -60}, {240, -100},
                        {360, -100}, {400, -60}, {400, 60},  {360, 100}, {240, 100}, {200, 60},  {200, 10},
                        {100, 10},   {100, 60},  {60, 100},  {-60, 100}, {-100, 60}, {-100, -60}}}},
      // A 45° bar 30 wide.
      {"thin slanted bar", {{{0, 0}, {400, 400}, {400, 442}, {0, 42}}}},
      // A wide octagon with a thin octagonal hole wall.
      {"thin wall", {octagon(0, 0, 200, 200, 60), frame_hole}},
      // A 3° spike on a wide block: beyond the mitre limit.
      {"sharp spike", {{{0, 0}, {300, 0}, {300, 100}, {2000, 150}, {300, 200}, {300, 300}, {0, 300}}}},
  };
  const WidthThresholds th = WidthThresholds::of(50);
  for (const Case& c : narrow) {
    std::vector<PolygonF64> rings;
    for (const Ring& r : c.rings) rings.push_back(PolygonF64::make(r));
    EXPECT_FALSE(opening_gives_back(rings, th.r)) << c.name;
    EXPECT_FALSE(morphological_opening_violations_rings(rings, th).empty()) << c.name;
  }
  // A wide octagon with a wide hole, turned by many angles.
  for (int step = 0; step < 24; ++step) {
    const double a = step * kPi / 37;
    auto turned = [&](Ring ring) {
      for (Vector2& p : ring) p = {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
      return PolygonF64::make(std::move(ring));
    };
    Ring hole = octagon(0, 0, 120, 120, 40);
    std::reverse(hole.begin(), hole.end());
    const std::vector<PolygonF64> rings = {turned(octagon(0, 0, 200, 200, 60)), turned(hole)};
    EXPECT_TRUE(opening_gives_back(rings, th.r)) << step;
    EXPECT_TRUE(morphological_opening_violations_rings(rings, th).empty()) << step;
  }
}

// Combs of random pitch drawn as one polygon each: slanted, 45° and
// rounded teeth on a bar, the bar joined by posts to a rail below it so
// that the region has holes. Opened by halves, each gives the findings of
// the whole-layer check, which opens every region whole.
TEST(MinWidthSlanted, combs_with_holes_opened_by_halves_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(2718);
  std::uniform_int_distribution<int32_t> foot(1, 12), height(30, 600), kind(0, 5);
  size_t total = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<Vertex> ring;
    int32_t x = 0;
    for (int t = 0; t < 3000; ++t) {
      const int32_t f = 4 * foot(rng);
      const int k = kind(rng);
      ring.push_back({x, 0});
      if (k == 0) {
        // 45° sides.
        ring.push_back({x + f / 2, f / 2});
      } else if (k == 1) {
        // A rounded top of five points.
        const int32_t h = height(rng);
        for (int a = 1; a < 6; ++a)
          ring.push_back(at(x + f / 2 - f / 2 * std::cos(kPi * a / 6), h + f / 2 * std::sin(kPi * a / 6)));
      } else {
        ring.push_back({x + f / 2 + (k - 3) * f / 4, height(rng)});
      }
      x += f;
    }
    ring.push_back({x, 0});
    ring.push_back({x, -200});
    ring.push_back({0, -200});
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, Polygon::make(std::move(ring)));
    cell.add_shape_unchecked({1, 0}, Polygon::make({{0, -500}, {x, -500}, {x, -400}, {0, -400}}));
    for (int32_t post = 0; post + 60 <= x; post += 700 + 40 * (post % 3))
      cell.add_shape_unchecked({1, 0}, Rectangle::make({post, -450}, {post + 60, -150}));
    for (uint32_t w : {10u, 30u}) {
      total += test::expect_findings_of_the_whole_layer_check(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 2000u);
}

}  // namespace
}  // namespace vemra
