// What every legalised result must be, on random polygons (fixed seeds) and
// on the shapes that real layers brought: vertices on the grid, edges at
// multiples of 45°, inward results inside the ideal polygon, outward results
// covering it, and with a minimum width no finding of the width check.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "geo/boolean.hpp"
#include "geo/f64_polygons.hpp"
#include "geo/polygon_probe.hpp"
#include "legalize/legalize_polygon.hpp"
#include "legalize/tip_filter.hpp"
#include "legalize/violation_loop.hpp"

namespace vemra {
namespace {

using test::poly;

double total_signed_area(const std::vector<PolygonF64>& v) {
  double a = 0.0;
  for (const PolygonF64& p : v) a += signed_area(p.vertices());
  return a;
}

// The faults of one result, as text (empty when it is legal).
std::string faults_of(const PolygonF64& ideal, const std::vector<PolygonF64>& result, const LegalizeConfig& c) {
  std::string out;
  const double g = c.grid_size;
  for (const PolygonF64& p : result) {
    const std::vector<Vector2>& v = p.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vector2 a = v[i], b = v[(i + 1) % v.size()];
      if (std::fabs(a.x / g - std::round(a.x / g)) > 1e-9 || std::fabs(a.y / g - std::round(a.y / g)) > 1e-9)
        out += " off-grid (" + std::to_string(a.x) + "," + std::to_string(a.y) + ")";
      const double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
      if (dx > 1e-9 && dy > 1e-9 && std::fabs(dx - dy) > 1e-9)
        out += " edge (" + std::to_string(a.x) + "," + std::to_string(a.y) + ")->(" + std::to_string(b.x) + "," +
               std::to_string(b.y) + ")";
    }
  }
  const double area = total_signed_area(result);
  const double common = total_signed_area(intersection_f64(result, {ideal}).value());
  const double ideal_area = std::fabs(signed_area(ideal.vertices()));
  if (!c.outward && std::fabs(common - area) > 1e-6 * std::fmax(1.0, area))
    out += " outside the ideal by " + std::to_string(area - common);
  if (c.outward && std::fabs(common - ideal_area) > 1e-6 * std::fmax(1.0, ideal_area))
    out += " leaves " + std::to_string(ideal_area - common) + " of the ideal uncovered";
  if (c.min_width && !c.outward) {
    // Measured as a layer stores the result: each outer ring with its holes cut in.
    std::vector<PolygonF64> rings;
    for (const ContourGroup& g : group_contours(result)) {
      std::vector<Vector2> ring;
      for (const Vertex& p : keyholed(g)) ring.push_back({double(p.x), double(p.y)});
      rings.push_back(PolygonF64::make(std::move(ring)));
    }
    const std::vector<PolygonF64> findings = check_min_width_poly(rings, *c.min_width);
    if (!findings.empty()) out += " " + std::to_string(findings.size()) + " width findings";
  }
  return out;
}

std::string describe(const PolygonF64& ideal, const LegalizeConfig& c) {
  std::string s = "step " + std::to_string(c.step_size) + " grid " + std::to_string(c.grid_size) +
                  (c.outward ? " outward" : " inward") +
                  (c.min_width ? " width " + std::to_string(*c.min_width) : std::string()) + " ideal";
  for (const Vector2& p : ideal.vertices()) s += " (" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
  return s;
}

void expect_legal(const PolygonF64& ideal, const LegalizeConfig& c) {
  const std::optional<std::vector<PolygonF64>> r = legalize_polygon(ideal, c);
  if (!r) {
    // Outward legalisation always keeps something of a polygon with area.
    if (c.outward && std::fabs(signed_area(ideal.vertices())) > 0.0) ADD_FAILURE() << "absent: " << describe(ideal, c);
    return;
  }
  const std::string faults = faults_of(ideal, *r, c);
  EXPECT_TRUE(faults.empty()) << describe(ideal, c) << ":" << faults;
}

// Integer-vertex shapes of the kinds users draw: triangles, stars (concave,
// with acute tips) and L-shapes, a few hundred DBU across.
std::vector<PolygonF64> random_shapes(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coord(-600, 600);
  std::uniform_int_distribution<int> size(40, 400);
  std::vector<PolygonF64> out;
  for (int k = 0; k < count; ++k) {
    switch (k % 3) {
      case 0:
        out.push_back(poly({{double(coord(rng)), double(coord(rng))},
                            {double(coord(rng)), double(coord(rng))},
                            {double(coord(rng)), double(coord(rng))}}));
        break;
      case 1: {
        const double cx = coord(rng), cy = coord(rng), r = size(rng);
        const int points = 3 + int(rng() % 4);
        const double inner = 0.3 + 0.5 * double(rng() % 100) / 100.0;
        std::vector<Vector2> v;
        for (int i = 0; i < 2 * points; ++i) {
          const double t = 3.141592653589793 * i / points + 0.1 * double(rng() % 10);
          const double rr = i % 2 ? r * inner : r;
          v.push_back({std::round(cx + rr * std::cos(t)), std::round(cy + rr * std::sin(t))});
        }
        out.push_back(poly(v));
        break;
      }
      default: {
        const double x = coord(rng), y = coord(rng), w = size(rng), h = size(rng);
        const double tx = std::round(w * (0.2 + 0.6 * double(rng() % 100) / 100.0));
        const double ty = std::round(h * (0.2 + 0.6 * double(rng() % 100) / 100.0));
        out.push_back(poly({{x, y}, {x + w, y}, {x + w, y + ty}, {x + tx, y + ty}, {x + tx, y + h}, {x, y + h}}));
        break;
      }
    }
  }
  return out;
}

LegalizeConfig config(uint32_t step, uint32_t grid, std::optional<uint32_t> width, bool outward) {
  LegalizeConfig c = LegalizeConfig::make(step, grid).value();
  c.min_width = width;
  c.outward = outward;
  return c;
}

TEST(LegalResults, random_shapes_inward_stay_inside_on_the_grid_at_45_degrees) {
  for (const LegalizeConfig& c : {config(5, 5, {}, false), config(8, 1, {}, false), config(20, 5, {}, false)})
    for (const PolygonF64& ideal : random_shapes(17, 60)) expect_legal(ideal, c);
}

TEST(LegalResults, random_shapes_outward_cover_the_ideal_on_the_grid_at_45_degrees) {
  for (const LegalizeConfig& c : {config(5, 5, {}, true), config(16, 2, {}, true)})
    for (const PolygonF64& ideal : random_shapes(23, 60)) expect_legal(ideal, c);
}

TEST(LegalResults, random_shapes_with_a_width_pass_the_width_check) {
  for (const LegalizeConfig& c : {config(5, 5, 50, false), config(8, 1, 30, false), config(10, 5, 60, false)})
    for (const PolygonF64& ideal : random_shapes(31, 45)) expect_legal(ideal, c);
}

// Arcs of waveguide between 1 and 1.5 widths wide, bent round a random
// centre, with whole vertices: narrow enough that the quadtree's union is
// often nowhere as wide as the width, as on photonics layers.
std::vector<PolygonF64> random_arcs(uint32_t seed, int count, double width) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coord(-600, 600);
  std::vector<PolygonF64> out;
  for (int k = 0; k < count; ++k) {
    const double cx = coord(rng), cy = coord(rng);
    const double inner = width * (1.0 + double(rng() % 60) / 10.0);
    const double outer = inner + width * (1.0 + double(rng() % 50) / 100.0);
    const double from = double(rng() % 628) / 100.0, span = 0.8 + double(rng() % 300) / 100.0;
    std::vector<Vector2> v;
    const int points = 24;
    for (int i = 0; i <= points; ++i) {
      const double t = from + span * i / points;
      v.push_back({std::round(cx + outer * std::cos(t)), std::round(cy + outer * std::sin(t))});
    }
    for (int i = points; i >= 0; --i) {
      const double t = from + span * i / points;
      v.push_back({std::round(cx + inner * std::cos(t)), std::round(cy + inner * std::sin(t))});
    }
    out.push_back(poly(v));
  }
  return out;
}

// Blocks merged in runs of the quadtree's order, each run alone, against
// the merge of the whole list: the same polygons, for random shapes (some
// grown tenfold, and trapezoids with 45° sides off the grid) legalised at
// a fine step into many more blocks than one run holds; with a width too,
// where the prune and the repair rounds break blocks down in their place
// and merge them again.
TEST(LegalResults, merging_runs_of_blocks_alone_matches_merging_the_whole_list) {
  struct Case {
    PolygonF64 ideal;
    LegalizeConfig config;
  };
  std::vector<Case> cases;
  for (const PolygonF64& p : random_shapes(41, 24)) cases.push_back({p, config(1, 1, {}, false)});
  for (const PolygonF64& p : random_shapes(43, 12)) {
    std::vector<Vector2> v = p.vertices();
    for (Vector2& q : v) q = {q.x * 10 + 3, q.y * 10 - 2};
    for (std::optional<uint32_t> w : {std::optional<uint32_t>{}, std::optional<uint32_t>{50}})
      cases.push_back({poly(v), config(5, 5, w, false)});
  }
  auto trapezoid = [](double s) {
    return poly({{3, 3}, {s + 3, 3}, {0.75 * s + 3, 0.25 * s + 3}, {0.25 * s + 3, 0.25 * s + 3}});
  };
  for (double s : {2000.0, 3320.0}) cases.push_back({trapezoid(s), config(1, 1, {}, false)});
  for (double s : {20000.0, 33200.0}) cases.push_back({trapezoid(s), config(5, 5, 50, false)});
  // Bent waveguides of photonics layers, grown so that their blocks fill runs.
  for (const PolygonF64& p : random_arcs(47, 8, 30)) {
    std::vector<Vector2> v = p.vertices();
    for (Vector2& q : v) q = {q.x * 8 + 1, q.y * 8 + 2};
    cases.push_back({poly(std::move(v)), config(5, 5, 200, false)});
  }
  size_t in_runs = 0, with_width = 0;
  for (const auto& [ideal, c] : cases) {
    std::vector<PolygonF64> blocks = quadtree_blocks(PolygonProbe(ideal), ideal.aabb(), c);
    filter_tip_triangles(blocks, c.grid_size);
    const bool runs = blocks.size() > merge_chunk_size;
    in_runs += runs;
    with_width += runs && c.min_width;
    const std::optional<std::vector<PolygonF64>> local = legalize_polygon_by_quadtree(ideal, c);
    const std::optional<std::vector<PolygonF64>> whole = legalize_polygon_by_quadtree(ideal, c, false);
    ASSERT_EQ(local.has_value(), whole.has_value()) << describe(ideal, c);
    if (!local) continue;
    ASSERT_EQ(local->size(), whole->size()) << describe(ideal, c);
    for (size_t k = 0; k < local->size(); ++k)
      EXPECT_EQ((*local)[k].vertices(), (*whole)[k].vertices()) << describe(ideal, c) << " polygon " << k;
  }
  EXPECT_GT(in_runs, 15u);
  EXPECT_GT(with_width, 8u);
}

// Giving up at once on a union of which nothing is as wide as the width
// (the quadtree's own, before the prune, or the pruned one), against
// repairing it to the end: the same results, vertex for vertex. Coarse
// steps, where the quadtree keeps pieces narrower than the width.
TEST(LegalResults, giving_up_on_a_union_nowhere_min_width_wide_matches_repairing_it) {
  int given_up = 0;
  int before_prune = 0;
  for (const LegalizeConfig& c : {config(40, 5, 60, false), config(32, 1, 50, false), config(10, 5, 30, false)}) {
    std::vector<PolygonF64> shapes = random_shapes(37, 30);
    for (PolygonF64& arc : random_arcs(43, 20, *c.min_width)) shapes.push_back(std::move(arc));
    for (const PolygonF64& ideal : shapes) {
      const auto fast = legalize_polygon_by_quadtree(ideal, c, true);
      const auto reference = legalize_polygon_by_quadtree(ideal, c, false);
      ASSERT_EQ(fast.has_value(), reference.has_value()) << describe(ideal, c);
      if (!fast) {
        const auto blocks = legalize_polygon_by_quadtree(ideal, config(c.step_size, c.grid_size, {}, false));
        given_up += blocks && nothing_min_width_wide(*blocks, *c.min_width);
        std::vector<PolygonF64> quadtree = quadtree_blocks(PolygonProbe(ideal), ideal.aabb(), c);
        filter_tip_triangles(quadtree, c.grid_size);
        before_prune += !quadtree.empty() && nothing_min_width_wide(merge_and_clip(quadtree, ideal), *c.min_width);
        continue;
      }
      ASSERT_EQ(fast->size(), reference->size()) << describe(ideal, c);
      for (size_t i = 0; i < fast->size(); ++i)
        EXPECT_EQ((*fast)[i].vertices(), (*reference)[i].vertices()) << describe(ideal, c);
    }
  }
  EXPECT_GT(given_up, 5);
  EXPECT_GT(before_prune, 5);
}

// Shapes whose results were found faulty: a dart whose notch kept two
// triangles of one leaf meeting at its off-grid centre; a metal polygon whose
// repair left a point on the half grid; a spike whose repair left an 8 × 32
// stub; a triangle whose repair kept widths of 15 and 5.
TEST(LegalResults, shapes_from_reports_come_back_legal) {
  LegalizeConfig spike = LegalizeConfig::with_min_explode_size(config(8, 1, 100, false), 8).value();
  const struct {
    PolygonF64 ideal;
    LegalizeConfig config;
  } cases[] = {
      {poly({{534, 63}, {402, -120}, {611, -79}, {459, -69}}), config(5, 5, {}, false)},
      {poly({{4105, 2115},
             {4105, 2645},
             {5005, 2645},
             {5005, 3035},
             {4605, 3035},
             {4605, 3165},
             {5135, 3165},
             {5135, 2115},
             {4805, 2115},
             {4805, 2385},
             {5005, 2385},
             {5005, 2515},
             {4235, 2515},
             {4235, 2115}}),
       config(80, 10, 130, false)},
      {poly({{0, 0}, {400, 0}, {400, 180}, {1000, 180}, {1000, 220}, {400, 220}, {400, 400}, {0, 400}}), spike},
      {poly({{50, -556}, {288, -576}, {20, -262}}), config(5, 5, 50, false)},
  };
  for (const auto& k : cases) expect_legal(k.ideal, k.config);
}

// Tapers and slanted bars of photonics layers: parallelograms whose two
// acute ends make narrow strips of equal area, and copies of one shape at
// many places. Vertices on the 1/8 DBU lattice, so every move below is
// exact.
std::vector<PolygonF64> random_tapers(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coord(-1000, 1000);
  std::uniform_int_distribution<int> eighths(0, 7);
  std::vector<PolygonF64> out;
  for (int k = 0; k < count; ++k) {
    const double x = coord(rng) + eighths(rng) / 8.0, y = coord(rng) + eighths(rng) / 8.0;
    const double w = 100 + rng() % 600 + eighths(rng) / 8.0, h = 500 + rng() % 2500;
    const double lean = (k % 2 ? 1.0 : -1.0) * double(rng() % 1500);
    out.push_back(poly({{x, y}, {x + lean, y + h}, {x + lean + w, y + h}, {x + w, y}}));
  }
  return out;
}

PolygonF64 moved_by(const PolygonF64& p, double dx, double dy) {
  std::vector<Vector2> v = p.vertices();
  for (Vector2& q : v) q.x += dx, q.y += dy;
  return poly(std::move(v));
}

// A layout moved by whole grid steps legalises to the same layout moved:
// vertex for vertex, near the origin and a million DBU away, inward and
// outward, with and without a width.
TEST(LegalResults, a_shape_moved_by_whole_grid_steps_gives_its_result_moved) {
  const LegalizeConfig configs[] = {config(8, 1, {}, false), config(10, 5, 60, false), config(16, 2, {}, true),
                                    config(40, 5, 60, false), config(64, 1, 100, false)};
  struct Case {
    PolygonF64 ideal;
    LegalizeConfig config;
  };
  std::vector<Case> cases;
  std::vector<PolygonF64> shapes = random_shapes(53, 18);
  for (PolygonF64& p : random_arcs(59, 6, 60)) shapes.push_back(std::move(p));
  for (PolygonF64& p : random_tapers(61, 12)) shapes.push_back(std::move(p));
  for (const PolygonF64& p : shapes)
    for (const LegalizeConfig& c : configs) cases.push_back({p, c});
  // A taper of a photonics layer whose copies 150000 DBU apart were
  // legalised three ways: the narrow strips at its two ends tie in area,
  // and rounding far from the origin broke the tie differently.
  cases.push_back({poly({{944775, 950000}, {935500, 971500}, {940500, 971500}, {949775, 950000}, {944775, 950000}}),
                   config(320, 5, 450, false)});
  std::mt19937 rng(67);
  std::uniform_int_distribution<int> steps(-300000, 300000);
  int compared = 0;
  for (const auto& [ideal, c] : cases) {
    const double g = c.grid_size;
    const auto here = legalize_polygon(ideal, c);
    for (int move = 0; move < 2; ++move) {
      // The first move is one grid step, the smallest that can tell.
      const double dx = move ? steps(rng) * g : g, dy = move ? steps(rng) * g : 0.0;
      const auto there = legalize_polygon(moved_by(ideal, dx, dy), c);
      ASSERT_EQ(here.has_value(), there.has_value()) << describe(ideal, c) << " moved by " << dx << "," << dy;
      if (!here) continue;
      ++compared;
      ASSERT_EQ(here->size(), there->size()) << describe(ideal, c) << " moved by " << dx << "," << dy;
      for (size_t i = 0; i < here->size(); ++i)
        ASSERT_EQ(moved_by((*here)[i], dx, dy).vertices(), (*there)[i].vertices())
            << describe(ideal, c) << " moved by " << dx << "," << dy << ", polygon " << i;
    }
  }
  EXPECT_GT(compared, 250);
}

// The rectangle's short way against the quadtree on random rectangles and
// configurations: the same polygons, vertex for vertex.
TEST(LegalResults, rectangles_without_the_quadtree_match_the_quadtree) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coord(-500, 500);
  std::uniform_int_distribution<int> size(1, 400);
  const LegalizeConfig configs[] = {config(5, 5, {}, false), config(10, 5, 20, false),   config(32, 1, 50, false),
                                    config(8, 1, {}, false), config(80, 10, 130, false), config(2, 2, 7, false)};
  int kept = 0;
  for (int k = 0; k < 400; ++k) {
    const double x = coord(rng), y = coord(rng), w = size(rng), h = size(rng);
    const PolygonF64 ideal = k % 2 ? poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})
                                   : poly({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}});
    const LegalizeConfig& c = configs[size_t(k) % std::size(configs)];
    ASSERT_TRUE(inward_rectangle(ideal, c).has_value());
    const auto fast = legalize_polygon(ideal, c);
    const auto reference = legalize_polygon_by_quadtree(ideal, c);
    ASSERT_EQ(fast.has_value(), reference.has_value()) << describe(ideal, c);
    if (!fast) continue;
    ++kept;
    ASSERT_EQ(fast->size(), reference->size()) << describe(ideal, c);
    for (size_t i = 0; i < fast->size(); ++i)
      EXPECT_EQ((*fast)[i].vertices(), (*reference)[i].vertices()) << describe(ideal, c);
  }
  EXPECT_GT(kept, 100);
  // Not rectangles, or not whole: the quadtree.
  EXPECT_FALSE(inward_rectangle(poly({{0, 0}, {10, 0}, {10, 10}, {0, 11}}), config(5, 5, {}, false)));
  EXPECT_FALSE(inward_rectangle(poly({{0, 0}, {10.5, 0}, {10.5, 10}, {0, 10}}), config(5, 5, {}, false)));
  EXPECT_FALSE(inward_rectangle(poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), config(5, 5, {}, true)));
}

}  // namespace
}  // namespace vemra
