// The width check's shortcuts (groups of touching shapes united apart,
// rectilinear regions of wide rectangles passed without the opening) against
// the plain check on random layouts: the same findings.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/enclosure.hpp"
#include "drc/checks/layer_geometry.hpp"
#include "drc/checks/spacing.hpp"
#include "drc/checks/spacing_pieces.hpp"
#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/checks/width/wide_rectilinear.hpp"
#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

// Random layouts whose shapes touch and overlap often: rectangles between
// 20 and 150 on a side, L-polygons with arms of random width, Butt paths
// with one to three axis-parallel segments, a diagonal polygon now and then,
// and frames with holes.
Cell random_layout(std::mt19937& rng, int shapes) {
  std::uniform_int_distribution<int32_t> pos(0, 1200), size(20, 150), arm(20, 90), pick(0, 9);
  Cell cell("top");
  for (int i = 0; i < shapes; ++i) {
    const int32_t x = pos(rng), y = pos(rng);
    const int kind = pick(rng);
    if (kind < 4) {
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + size(rng), y + size(rng)}));
    } else if (kind < 6) {
      const int32_t a = arm(rng), b = arm(rng), l = size(rng) + 60, h = size(rng) + 60;
      cell.add_shape_unchecked(
          {1, 0}, Polygon::make({{x, y}, {x + l, y}, {x + l, y + a}, {x + b, y + a}, {x + b, y + h}, {x, y + h}}));
    } else if (kind < 8) {
      std::vector<Vertex> line = {{x, y}};
      for (int s = 0, n = 1 + pick(rng) % 3; s < n; ++s) {
        Vertex last = line.back();
        line.push_back(s % 2 == 0 ? Vertex{last.x + size(rng), last.y} : Vertex{last.x, last.y + size(rng)});
      }
      cell.add_shape_unchecked({1, 0}, Path::make(std::move(line), 2 * (10 + pick(rng) * 4), EndStyle::Butt));
    } else if (kind < 9) {
      const int32_t s = size(rng) + 40;
      cell.add_shape_unchecked({1, 0}, Polygon::make({{x, y}, {x + s, y}, {x + s / 2, y + s}}));
    } else {
      const int32_t t = arm(rng), s = 2 * t + size(rng);
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + s, y + t}));
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y + s - t}, {x + s, y + s}));
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + t, y + s}));
      cell.add_shape_unchecked({1, 4}, Rectangle::make({x + s - t, y}, {x + s, y + s}));
    }
  }
  return cell;
}

// Crossing bars, as rectangles, rectangle polygons and one-segment Butt
// paths, 45 to 80 wide: groups of wide rectangles with holes between them,
// now and then one bar narrower than the rule.
Cell random_bars(std::mt19937& rng, int bars) {
  std::uniform_int_distribution<int32_t> pos(0, 1500), length(100, 900), width(45, 80), pick(0, 2);
  Cell cell("top");
  for (int i = 0; i < bars; ++i) {
    const int32_t x = pos(rng), y = pos(rng), l = length(rng), t = width(rng);
    const bool across = i % 2 == 0;
    const int32_t x1 = x + (across ? l : t), y1 = y + (across ? t : l);
    switch (pick(rng)) {
      case 0:
        cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x1, y1}));
        break;
      case 1:
        cell.add_shape_unchecked({1, 0}, Polygon::make({{x, y}, {x1, y}, {x1, y1}, {x, y1}}));
        break;
      default:
        cell.add_shape_unchecked({1, 0},
                                 across ? Path::make({{x, y + t / 2}, {x1, y + t / 2}}, t / 2 * 2, EndStyle::Butt)
                                        : Path::make({{x + t / 2, y}, {x + t / 2, y1}}, t / 2 * 2, EndStyle::Butt));
    }
  }
  return cell;
}

// A mesh of bars around holes, as rectangles: random cell sizes, bars 30
// to 80 wide (some narrower than the rule, some overlapping their
// neighbours), now and then a bar left out: one big group of rectangles with
// narrow parts here and there.
Cell random_mesh(std::mt19937& rng, int side) {
  std::uniform_int_distribution<int32_t> cell_size(150, 400), width(30, 80), pick(0, 11);
  std::vector<int32_t> xs = {0}, ys = {0};
  for (int i = 0; i < side; ++i) xs.push_back(xs.back() + cell_size(rng)), ys.push_back(ys.back() + cell_size(rng));
  Cell cell("top");
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      const int32_t x = xs[i], y = ys[j], x1 = xs[i + 1], y1 = ys[j + 1];
      if (pick(rng) != 0) cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x1 + 20, y + width(rng)}));
      if (pick(rng) != 0) cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + width(rng), y1}));
    }
  }
  return cell;
}

// The check's findings at width w compared with the whole-layer check's;
// how many there are.
size_t findings_as_whole_layer(const Cell& cell, uint32_t w, int round) {
  const std::vector<std::string> fast = test::sorted_region_keys(check_min_width(cell, {1, 0}, test::width_rule(w), w));
  const std::vector<std::string> plain =
      test::sorted_region_keys(check_min_width_whole_layer(cell, {1, 0}, test::width_rule(w), w));
  EXPECT_EQ(fast, plain) << "round " << round << " w " << w;
  return plain.size();
}

// A mesh big enough to be opened tile by tile: random_mesh with tabs
// sticking out of some bars into the holes (narrow or wide, some reaching
// across a hole) and now and then a square island in a hole, so that narrow
// parts, notches and separate regions fall on and beside the cuts.
Cell random_big_mesh(std::mt19937& rng, int side) {
  Cell cell = random_mesh(rng, side);
  std::vector<Rectangle> bars;
  for (const Shape& s : cell.layers.begin()->second.shapes) bars.push_back(s.rectangle());
  std::uniform_int_distribution<int32_t> tab(10, 120), length(20, 420), pick(0, 9);
  for (const Rectangle& bar : bars) {
    const int kind = pick(rng);
    const Vertex a = bar.lower_left, b = bar.upper_right;
    if (kind == 0) {
      const int32_t x = a.x + (b.x - a.x) / 3;
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, b.y}, {x + tab(rng), b.y + length(rng)}));
    } else if (kind == 1) {
      const int32_t y = a.y + (b.y - a.y) / 2;
      cell.add_shape_unchecked({1, 0}, Rectangle::make({b.x, y}, {b.x + length(rng), y + tab(rng)}));
    } else if (kind == 2) {
      cell.add_shape_unchecked({1, 0}, Rectangle::make({b.x + 40, b.y + 40}, {b.x + 40 + tab(rng), b.y + 100}));
    }
  }
  return cell;
}

// The region of the layer with the most vertices: outer contour
// counter-clockwise, holes clockwise, as the union gives them.
std::vector<PolygonF64> largest_region(const Cell& cell) {
  std::vector<ContourF64> contours;
  for (const PolygonF64& p : layer_polygon_f64s(cell, 1)) contours.push_back(p.to_ccw());
  std::vector<PolygonF64> largest;
  size_t most = 0;
  for (std::vector<PolygonF64>& region : regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion))) {
    size_t n = 0;
    for (const PolygonF64& ring : region) n += ring.vertices().size();
    if (n > most) most = n, largest = std::move(region);
  }
  return largest;
}

// Big meshes are opened tile by tile; the whole-layer check opens them whole.
// The largest region of each mesh must take the tiled way, and what the tiles
// leave must be what opening the region whole leaves, before any clean-up.
TEST(MinWidthShortcuts, big_meshes_opened_by_tiles_give_the_findings_of_the_whole_region) {
  std::mt19937 rng(1213);
  size_t findings = 0;
  for (int round = 0; round < 3; ++round) {
    Cell cell = random_big_mesh(rng, 44 + 4 * round);
    const std::vector<PolygonF64> region = largest_region(cell);
    for (uint32_t w : {35u, 50u, 75u}) {
      findings += findings_as_whole_layer(cell, w, round);
      const WidthThresholds th = WidthThresholds::of(w);
      const std::optional<TiledOpening> tiled = opening_by_tiles(region, th.r, th.wf);
      ASSERT_TRUE(tiled.has_value()) << "round " << round << " w " << w;
      ASSERT_FALSE(tiled->nothing_eroded) << "round " << round << " w " << w;
      const std::vector<PolygonF64> whole =
          or_panic(difference_f64(region, grown_back(regions_of(offset_rings_f64(region, -th.r)), th.r)));
      EXPECT_GT(test::total_area(whole), 0.0) << "round " << round << " w " << w;
      // The two remainders cover the same ground: nothing of either lies
      // outside the other.
      const double missing = test::total_area(or_panic(difference_f64(whole, tiled->remainder)));
      const double extra = test::total_area(or_panic(difference_f64(tiled->remainder, whole)));
      EXPECT_LT(missing, 1e-6) << "round " << round << " w " << w;
      EXPECT_LT(extra, 1e-6) << "round " << round << " w " << w;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(findings, 300u);

  // A comb of 2400 teeth and no holes: cutting its one long contour once per
  // column would cost more than opening it whole.
  std::vector<Vector2> comb = {{0, 0}};
  for (int t = 0; t < 2400; ++t) {
    const double x = 100.0 * t;
    comb.insert(comb.end(), {{x + 60, 0}, {x + 60, -1000}, {x + 100, -1000}, {x + 100, 0}});
  }
  comb.insert(comb.end(), {{240000, 0}, {240000, 200}, {0, 200}});
  const WidthThresholds th = WidthThresholds::of(50);
  EXPECT_FALSE(opening_by_tiles({PolygonF64::make(std::move(comb))}, th.r, th.wf).has_value());
}

TEST(MinWidthShortcuts, random_meshes_with_narrow_bars_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(99);
  size_t findings = 0;
  for (int round = 0; round < 40; ++round) {
    Cell cell = random_mesh(rng, 5 + round % 6);
    for (uint32_t w : {35u, 50u, 75u}) {
      findings += findings_as_whole_layer(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(findings, 200u);
}

// Rectangles at least as wide as the rule on a coarse lattice: they abut
// over short stretches, meet corner to corner and overlap by a little, so
// groups of wide rectangles are passed by their junctions or checked whole.
TEST(MinWidthShortcuts, wide_rectangles_meeting_at_junctions_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(1313);
  std::uniform_int_distribution<int32_t> pos(0, 40), size(5, 14);
  size_t findings = 0;
  for (int round = 0; round < 200; ++round) {
    Cell cell("top");
    for (int i = 0, n = 3 + round % 12; i < n; ++i) {
      const int32_t x = pos(rng) * 5, y = pos(rng) * 5;
      cell.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + size(rng) * 5, y + size(rng) * 5}));
    }
    for (uint32_t w : {25u, 40u}) {
      findings += findings_as_whole_layer(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(findings, 100u);
}

// The junction test of groups of wide rectangles, bucketed in strips,
// against every pair: named junctions first, then random groups on a coarse
// lattice (half units included) where rectangles abut, meet corner to corner
// and overlap by a little, from a few to thousands of them, and groups of
// long bars across each other, which the strips hand to the box tree.
TEST(MinWidthShortcuts, narrow_junctions_are_found_as_by_every_pair) {
  struct Case {
    const char* name;
    std::vector<RectangleF64> rects;
    bool narrow;
  };
  const Case cases[] = {
      {"corner to corner only", {{0, 0, 60, 60}, {60, 60, 120, 120}}, false},
      {"abutting over 49", {{0, 0, 60, 60}, {60, 11, 120, 71}}, true},
      {"abutting over exactly 50", {{0, 0, 60, 60}, {60, 10, 120, 70}}, false},
      {"overlapping corner to corner by 30 × 30", {{0, 0, 60, 60}, {30, 30, 90, 90}}, true},
      {"overlapping corner to corner by 40 × 30 (diagonal exactly 50)", {{0, 0, 60, 60}, {20, 30, 80, 90}}, false},
      {"apart by half a unit", {{0, 0, 60, 60}, {60.5, 0, 120, 60}}, false},
      {"one inside the other", {{0, 0, 200, 200}, {10, 10, 70, 70}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_narrow_junction(c.rects, 50.0), c.narrow) << c.name;
    EXPECT_EQ(has_narrow_junction_by_pairs(c.rects, 50.0), c.narrow) << c.name;
  }

  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> pick(0, 9), cell(30, 80), thick(10, 16);
  int verdicts[2] = {0, 0};
  for (int round = 0; round < 300; ++round) {
    std::vector<RectangleF64> rects;
    const int kind = round % 3;
    if (kind == 0) {
      // A few rectangles close together, mostly at least w on a side.
      std::uniform_int_distribution<int> pos(0, 40), size(8, 16);
      for (int i = 0, n = 2 + round % 40; i < n; ++i) {
        const double x = pos(rng) * 5 + (pick(rng) == 0 ? 0.5 : 0.0), y = pos(rng) * 5;
        rects.push_back({x, y, x + size(rng) * 5, y + size(rng) * 5});
      }
    } else {
      // A mesh of bars, or with kind 2 long bars across each other; in
      // every other round one small square over the corner of some bar.
      const int side = 10 + (round * 7) % 30;
      std::vector<double> at = {0.0};
      for (int i = 0; i < side; ++i) at.push_back(at.back() + cell(rng) * 5 + (pick(rng) == 0 ? 0.5 : 0.0));
      for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
          const double x = at[i], y = at[j], t = thick(rng) * 5, u = thick(rng) * 5;
          const double reach = kind == 2 && pick(rng) < 3 ? at.back() - x : at[i + 1] - x;
          if (pick(rng) != 0) rects.push_back({x, y, x + reach, y + t});
          if (pick(rng) != 0)
            rects.push_back({x, y, x + u, y + (kind == 2 && pick(rng) < 3 ? at.back() - y : at[j + 1] - y)});
        }
      }
      if (round % 2 == 0) {
        const RectangleF64 r = rects[std::uniform_int_distribution<size_t>(0, rects.size() - 1)(rng)];
        rects.push_back({r.x1 - 20, r.y1 - 20, r.x1 + 40, r.y1 + 40});
      }
    }
    const double w = pick(rng) == 0 ? 75.0 : 50.0;
    const bool expected = has_narrow_junction_by_pairs(rects, w);
    EXPECT_EQ(has_narrow_junction(rects, w), expected) << "round " << round;
    ++verdicts[expected];
    if (HasFailure()) return;
  }
  EXPECT_GT(verdicts[0], 40);
  EXPECT_GT(verdicts[1], 40);
}

TEST(MinWidthShortcuts, random_layouts_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(20261212);
  size_t findings = 0, layouts = 0;
  for (int round = 0; round < 300; ++round) {
    Cell cell = round % 2 == 0 ? random_layout(rng, 4 + round % 40) : random_bars(rng, 4 + round % 30);
    for (uint32_t w : {40u, 50u, 75u}) {
      findings += findings_as_whole_layer(cell, w, round);
      if (HasFailure()) return;
      ++layouts;
    }
  }
  // The layouts must exercise both outcomes.
  EXPECT_GT(findings, layouts);
}

// One run's checks share the layer's grouping and the unions of its groups,
// every piece taken counter-clockwise (a clockwise square over a counter-
// clockwise one adds its area and cuts no hole); either check, first or
// second, finds what the plain way finds; spacing, in any place among them,
// finds from the shared group unions what it finds on its own. The grouping,
// read from the stored shapes, groups the pieces as their own boxes do.
TEST(MinWidthShortcuts, checks_on_shared_geometry_find_what_each_finds_alone) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int32_t> pos(0, 1200), via(10, 60);
  const LayerId m1{1, 0}, v1{3, 0};
  const uint32_t w = 50, e = 10, s = 50;
  const DRCRule enclosure_rule = test::drc_rule("enc", RuleKind::min_enclosure(e), RuleScope::inter(m1, v1));
  const DRCRule spacing_rule = test::drc_rule("s", RuleKind::min_spacing(s), RuleScope::intra(m1));
  const Technology tech = test::named_layers_tech();
  // Spacing findings as sorted texts: message, distance and place.
  auto spacing_keys = [](const std::vector<Violation>& vs) {
    std::vector<std::string> out;
    for (const Violation& v : vs) {
      std::string at = "neither point nor edge";
      if (const ViolationGeometry::Edge* edge = v.location().geometry.as_edge())
        at = fmt::format("{},{} {},{}", edge->start.x, edge->start.y, edge->end.x, edge->end.y);
      else if (const Vertex* point = v.location().geometry.as_vertex())
        at = fmt::format("{},{}", point->x, point->y);
      out.push_back(fmt::format("{} {} {}", v.message(), v.actual_dbu(), at));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  size_t width_findings = 0, enclosure_findings = 0, spacing_findings = 0;
  for (int round = 0; round < 60; ++round) {
    Cell cell = random_layout(rng, 6 + round % 20);
    for (int i = 0; i < 3; ++i) {
      const int32_t x = pos(rng), y = pos(rng);
      cell.add_shape_unchecked(m1, Polygon::make({{x, y}, {x + 300, y}, {x + 300, y + 300}, {x, y + 300}}));
      cell.add_shape_unchecked(
          m1, Polygon::make(
                  {{x + 100, y + 100}, {x + 100, y + 200}, {x + 200, y + 200}, {x + 200, y + 100}}));  // clockwise
    }
    for (int i = 0; i < 8; ++i) {
      const int32_t x = pos(rng), y = pos(rng), s = via(rng);
      cell.add_shape_unchecked(v1, Rectangle::make({x, y}, {x + s, y + s}));
    }
    const auto width_alone = test::sorted_region_keys(check_min_width_whole_layer(cell, m1, test::width_rule(w), w));
    const auto enclosure_alone =
        test::sorted_region_keys(check_min_enclosure_whole_layers(cell, tech, m1, v1, enclosure_rule, e));
    const auto spacing_alone = spacing_keys(check_min_spacing(cell, tech, m1, spacing_rule, s));
    // Every order of the three checks on one shared geometry.
    std::array<int, 3> order{0, 1, 2};
    do {
      LayerGeometry geometry(cell);
      std::vector<Violation> width, enclosure, spacing;
      for (int check : order) {
        if (check == 0) width = check_min_width(geometry, m1, test::width_rule(w), w);
        if (check == 1) enclosure = check_min_enclosure(geometry, tech, m1, v1, enclosure_rule, e);
        if (check == 2) spacing = check_min_spacing(geometry, tech, m1, spacing_rule, s);
      }
      const std::string at = fmt::format("round {} order {}{}{}", round, order[0], order[1], order[2]);
      ASSERT_EQ(test::sorted_region_keys(width), width_alone) << at;
      ASSERT_EQ(test::sorted_region_keys(enclosure), enclosure_alone) << at;
      ASSERT_EQ(spacing_keys(spacing), spacing_alone) << at;
    } while (std::next_permutation(order.begin(), order.end()));
    width_findings += width_alone.size();
    enclosure_findings += enclosure_alone.size();
    spacing_findings += spacing_alone.size();

    // Odd-width diagonal paths (half-unit corners) and rectangles stored
    // corner over corner: spacing's pieces from the shared grouping are the
    // pieces it makes from the gathered polygons alone.
    for (int i = 0; i < 3; ++i) {
      const int32_t x = pos(rng), y = pos(rng), s = via(rng);
      cell.add_shape_unchecked(m1, Rectangle::make({x + s, y + s}, {x, y}));
      cell.add_shape_unchecked(m1, Path::make({{x, y}, {x + 5 * s, y + 3 * s}, {x + 9 * s, y}}, 25, EndStyle::Butt));
    }
    LayerGeometry geometry(cell);
    const std::vector<const PolygonF64*>& shared = geometry.spacing_piece_refs(m1.layer);
    const std::vector<PolygonF64> alone = spacing_pieces(layer_polygon_f64s(cell, m1.layer));
    ASSERT_EQ(shared.size(), alone.size()) << "round " << round;
    for (size_t k = 0; k < shared.size(); ++k) EXPECT_EQ(shared[k]->vertices(), alone[k].vertices()) << round;
  }
  EXPECT_GT(width_findings, 60u);
  EXPECT_GT(enclosure_findings, 60u);
  EXPECT_GT(spacing_findings, 60u);
}

// Regions of rectangles at least w wide: the ones the check passes by.
TEST(MinWidthShortcuts, wide_rectilinear_regions_are_recognised) {
  auto ring = [](std::vector<Vector2> v) { return PolygonF64::make(std::move(v)); };
  auto box = [&](double x0, double y0, double x1, double y1) { return ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); };
  struct Case {
    const char* name;
    std::vector<PolygonF64> rings;
    bool wide;
  };
  const Case cases[] = {
      {"a 60 × 60 square", {box(0, 0, 60, 60)}, true},
      {"a 49-wide bar", {box(0, 0, 49, 500)}, false},
      {"an L with 50-wide arms", {ring({{0, 0}, {300, 0}, {300, 50}, {50, 50}, {50, 300}, {0, 300}})}, true},
      {"an L whose horizontal arm is 40 high",
       {ring({{0, 0}, {300, 0}, {300, 40}, {50, 40}, {50, 300}, {0, 300}})},
       false},
      // The spine is 80 high, but the teeth above are only 45 wide.
      {"a comb with thin teeth",
       {ring({{0, 0}, {200, 0}, {200, 300}, {155, 300}, {155, 80}, {45, 80}, {45, 300}, {0, 300}})},
       false},
      {"a frame of 60-wide bars with its hole",
       {box(0, 0, 300, 300), ring({{60, 60}, {60, 240}, {240, 240}, {240, 60}})},
       true},
      {"a frame whose right bar is 30 wide",
       {box(0, 0, 300, 300), ring({{60, 60}, {60, 240}, {270, 240}, {270, 60}})},
       false},
      // A 10-high step sticking out of the top of a wide block.
      {"a block with a low step on top",
       {ring({{0, 0}, {200, 0}, {200, 100}, {120, 100}, {120, 110}, {80, 110}, {80, 100}, {0, 100}})},
       false},
      {"a triangle", {ring({{0, 0}, {300, 0}, {0, 300}})}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(covered_by_wide_rectangles(c.rings, 50.0), c.wide) << c.name;
}

// What the recognition promises: the opening of such a region removes
// nothing that the check would keep. Random unions of wide rectangles, with
// their holes.
TEST(MinWidthShortcuts, the_opening_of_a_recognised_region_finds_nothing) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pos(0, 400), size(50, 200);
  const WidthThresholds th = WidthThresholds::of(50);
  int recognised = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<PolygonF64> boxes;
    for (int i = 0, n = 2 + round % 9; i < n; ++i) {
      const double x = pos(rng), y = pos(rng), wx = size(rng), wy = size(rng);
      boxes.push_back(PolygonF64::make({{x, y}, {x + wx, y}, {x + wx, y + wy}, {x, y + wy}}));
    }
    for (const std::vector<PolygonF64>& region : regions_of(or_panic(union_f64(boxes)))) {
      if (!covered_by_wide_rectangles(region, th.wf)) continue;
      ++recognised;
      EXPECT_TRUE(morphological_opening_violations_rings(region, th).empty()) << "round " << round;
    }
  }
  EXPECT_GT(recognised, 100);
}

}  // namespace
}  // namespace vemra
