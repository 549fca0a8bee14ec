#include "drc/checks/width/min_width.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/width/width_probes.hpp"
#include "library/cell.hpp"
#include "support/lcg.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using test::stop_message;

DRCRule width_rule(uint32_t w) {
  return DRCRule{"mw", "", RuleKind::min_width(w), RuleScope::intra({1, 0}), Severity::Error};
}

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}
Shape poly(std::vector<Vertex> v) {
  return Polygon::make(std::move(v));
}
Shape path(std::vector<Vertex> v, int32_t width, EndStyle style = EndStyle::Butt) {
  return Path::make(std::move(v), width, style);
}

std::vector<Violation> check(const std::vector<Shape>& shapes, uint32_t w) {
  Cell cell("top");
  for (const Shape& s : shapes) cell.add_shape_unchecked({1, 0}, s);
  return check_min_width(cell, {1, 0}, width_rule(w), w);
}

AABB region_box(const Violation& v) {
  return v.location().geometry.as_region()->aabb();
}

PolygonF64 fpoly(std::vector<Vector2> v) {
  return PolygonF64::make(std::move(v));
}
PolygonF64 box_f(double x0, double y0, double x1, double y1) {
  return fpoly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}
PolygonF64 reversed(const PolygonF64& p) {
  std::vector<Vector2> v = p.vertices();
  std::reverse(v.begin(), v.end());
  return PolygonF64::make(std::move(v));
}
double area(const PolygonF64& p) {
  return std::fabs(signed_area(p.vertices()));
}
double total_area(const std::vector<PolygonF64>& ps) {
  double a = 0;
  for (const PolygonF64& p : ps) a += signed_area(p.vertices());
  return a;
}

TEST(MinWidth, lone_rectangle_narrower_than_the_rule_is_one_violation_with_every_field) {
  std::vector<Violation> v = check({rect(0, 0, 50, 200)}, 100);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].actual_dbu(), 50.0);
  EXPECT_EQ(v[0].required_dbu(), 100u);
  EXPECT_EQ(v[0].deficit_dbu(), 50.0);
  EXPECT_EQ(v[0].message(), "measured width: 50 DBU");
  EXPECT_EQ(v[0].location().layer, (LayerId{1, 0}));
  EXPECT_EQ(v[0].location().other_layer, std::nullopt);
  EXPECT_EQ(display_text(v[0]),
            "[error] mw — minimum width (100 DBU) in cell 'top' on layer 1: measured width: 50 DBU");
  EXPECT_EQ(region_box(v[0]), (AABB{{0, 0}, {50, 200}}));
}

TEST(MinWidth, rectangles_at_or_above_the_width_and_a_zero_rule_pass) {
  struct Case {
    Shape shape;
    uint32_t w;
    size_t violations;
  };
  const Case cases[] = {
      {rect(0, 0, 100, 200), 100, 0},  // exactly w wide
      {rect(0, 0, 50, 200), 0, 0},     // w = 0 finds nothing
      {rect(50, 200, 0, 0), 100, 1},   // corners given the wrong way round: still 50 wide
      {poly({{0, 0}, {40, 0}, {40, 1000}, {0, 1000}}), 0, 0},
      {path({{0, 0}, {1000, 0}}, 40), 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(check({c.shape}, c.w).size(), c.violations) << c.w;
}

// A rectangle beside the end of a Butt path touches nothing: the path's box
// reaches half the path's width past its end, its outline does not. Wherever
// the rectangle stands beside the end, it is measured directly: no area
// bound, which at w = 1000 would drop a 1 × 2000 sliver.
TEST(MinWidth, rectangle_beside_a_butt_path_end_is_measured_alone) {
  // The path ends at x = -400; its box reaches x = 100.
  const Shape wire = path({{-3000, 1000}, {-400, 1000}}, 1000);
  for (int32_t x : {0, 50, 100, 200}) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, wire);
    cell.add_shape_unchecked({1, 0}, rect(x, 0, x + 1, 2000));
    for (const auto& found : {check_min_width(cell, {1, 0}, width_rule(1000), 1000),
                              check_min_width_whole_layer(cell, {1, 0}, width_rule(1000), 1000)}) {
      ASSERT_EQ(found.size(), 1u) << "rectangle at x = " << x;
      EXPECT_EQ(found[0].actual_dbu(), 1.0) << x;
      EXPECT_EQ(found[0].message(), "measured width: 1 DBU") << x;
      EXPECT_EQ(region_box(found[0]), (AABB{{x, 0}, {x + 1, 2000}})) << x;
    }
  }
}

TEST(MinWidth, message_rounds_the_measured_width_half_to_even) {
  struct Case {
    Shape shape;
    const char* message;
  };
  // A lone 25 × 200 rectangle, w = 100, and odd-width polygons whose narrow
  // part is measured from its box.
  const Case cases[] = {
      {rect(0, 0, 25, 200), "measured width: 25 DBU"},
      {poly({{0, 0}, {1000, 0}, {1000, 12}, {0, 12}}), "measured width: 12 DBU"},
  };
  for (const Case& c : cases) {
    std::vector<Violation> v = check({c.shape}, 100);
    ASSERT_EQ(v.size(), 1u) << c.message;
    EXPECT_EQ(v[0].message(), c.message);
  }
}

TEST(MinWidth, thin_arm_of_an_l_polygon_is_the_violation) {
  std::vector<Violation> v = check({poly({{0, 0}, {1000, 0}, {1000, 40}, {200, 40}, {200, 300}, {0, 300}})}, 100);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0].actual_dbu(), 40.0, 1e-6);
  EXPECT_EQ(v[0].message(), "measured width: 40 DBU");
  // The walk may overshoot the arm by a fraction; the box rounds onto it.
  const PolygonF64& region = *v[0].location().geometry.as_region();
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const Vector2& p : region.vertices()) {
    x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
    y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
  }
  EXPECT_EQ(std::lround(x0), 200);
  EXPECT_EQ(std::lround(x1), 1000);
  EXPECT_EQ(std::lround(y0), 0);
  EXPECT_EQ(std::lround(y1), 40);
}

// A region narrow throughout but bent is as wide as the strips it holds,
// whichever way its vertices run and whether drawn as one polygon or two
// bars: its box measures the bend (600), not the arms (60 and 80).
TEST(MinWidth, a_bent_narrow_region_is_measured_by_its_narrowest_strip) {
  const std::vector<Vertex> l = {{0, 800}, {600, 800}, {600, 860}, {80, 860}, {80, 1400}, {0, 1400}};
  std::vector<Vertex> reversed(l.rbegin(), l.rend());
  struct Case {
    const char* what;
    std::vector<Shape> shapes;
  };
  const Case cases[] = {
      {"counter-clockwise L", {poly(l)}},
      {"clockwise L", {poly(reversed)}},
      {"two bars", {rect(0, 800, 600, 860), rect(0, 800, 80, 1400)}},
  };
  for (const Case& c : cases) {
    Cell cell("top");
    for (const Shape& s : c.shapes) cell.add_shape_unchecked({1, 0}, s);
    for (const auto& found : {check_min_width(cell, {1, 0}, width_rule(100), 100),
                              check_min_width_whole_layer(cell, {1, 0}, width_rule(100), 100)}) {
      ASSERT_EQ(found.size(), 1u) << c.what;
      EXPECT_NEAR(found[0].actual_dbu(), 60.0, 1e-6) << c.what;
      EXPECT_NEAR(found[0].deficit_dbu(), 40.0, 1e-6) << c.what;
      EXPECT_EQ(found[0].message(), "measured width: 60 DBU") << c.what;
      EXPECT_EQ(region_box(found[0]), (AABB{{0, 800}, {600, 1400}})) << c.what;
    }
  }
}

// The probes of an edge walked one way stand where those of the edge walked
// the other way stand, so that mirroring a layout (which reverses every
// walk) finds the same narrow regions, measured alike.
TEST(MinWidth, a_mirrored_layout_has_the_same_narrow_regions) {
  struct Case {
    const char* what;
    std::vector<std::vector<Vertex>> polygons;
  };
  const Case cases[] = {
      // The 85° corner at (959, 1169) narrows below 100 for 9 DBU along its
      // lower edge: probes counted towards it from the far corner missed it.
      {"a corner narrow for a few DBU", {{{959, 1169}, {1155, 1185}, {1138, 1400}, {960, 1284}}}},
      // A triangle over the end of a 45° bar: the walk towards its acute
      // corner at (746, 1113) took a ray from the corner itself, which
      // passes the next edge and met the bar 67 away.
      {"a walk towards an acute corner",
       {{{375, 917}, {506, 917}, {727, 1138}, {596, 1138}}, {{649, 1138}, {746, 1113}, {671, 1356}}}},
      // A triangle over the corner of two bars: along its left edge the
      // width jumps from 14 to 37 where rays pass the bars' corner at
      // (869, 581), just past where the run's end was bisected. The walk
      // from the run's start took that stretch, the walk towards it stepped
      // over it, and the narrow region was one or two.
      {"a width that jumps at a run's end",
       {{{401, 503}, {869, 503}, {869, 581}, {401, 581}},
        {{791, 191}, {869, 191}, {869, 503}, {791, 503}},
        {{825, 319}, {939, 360}, {833, 613}}}},
  };
  auto flip = [](const std::vector<Vertex>& ring) {
    std::vector<Vertex> out;
    for (const Vertex& v : ring) out.push_back({v.x, -v.y});
    return out;
  };
  for (const Case& c : cases) {
    std::vector<Shape> drawn_shapes, flipped_shapes;
    for (const auto& ring : c.polygons) {
      drawn_shapes.push_back(poly(ring));
      flipped_shapes.push_back(poly(flip(ring)));
    }
    const std::vector<Violation> drawn = check(drawn_shapes, 100), flipped = check(flipped_shapes, 100);
    ASSERT_EQ(drawn.size(), flipped.size()) << c.what;
    ASSERT_FALSE(drawn.empty()) << c.what;
    // The strips are walked from the other end, so their edges differ by a
    // walk step or so: a finding in one has one meeting its place in the
    // other, measured within 5 %.
    for (const Violation& v : drawn) {
      const AABB a = region_box(v);
      bool matched = false;
      for (const Violation& f : flipped) {
        const AABB m = region_box(f), b{{m.min.x, -m.max.y}, {m.max.x, -m.min.y}};
        const bool meet = a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
        matched = matched || (meet && std::fabs(v.actual_dbu() - f.actual_dbu()) <= 0.05 * v.actual_dbu());
      }
      EXPECT_TRUE(matched) << c.what << ": " << v.message() << " at " << a.min.x << "," << a.min.y << " " << a.max.x
                           << "," << a.max.y;
    }
  }
}

// The shapes of a layer are measured as the region they form together, holes
// included.
TEST(MinWidth, united_layer_regions_are_measured_with_their_holes) {
  // Four 10-wide bars around a 280 × 280 opening.
  std::vector<Shape> frame = {rect(0, 0, 300, 10), rect(0, 290, 300, 300), rect(0, 10, 10, 290),
                              rect(290, 10, 300, 290)};
  std::vector<Violation> v = check(frame, 100);
  ASSERT_EQ(v.size(), 1u) << "the frame's hole is not a violation of its own";
  EXPECT_NEAR(v[0].actual_dbu(), 10.0, 1e-6);
  EXPECT_EQ(v[0].message(), "measured width: 10 DBU");
  EXPECT_EQ(region_box(v[0]), (AABB{{0, 0}, {300, 300}}));
  EXPECT_GT(signed_area(v[0].location().geometry.as_region()->vertices()), 0.0);

  struct Passing {
    const char* name;
    std::vector<Shape> shapes;
  };
  const Passing passing[] = {
      // A 300 × 300 block with a 20 × 20 hole, built from four rectangles of
      // which two are only 20 wide.
      {"block with a hole",
       {rect(0, 0, 300, 140), rect(0, 160, 300, 300), rect(0, 140, 140, 160), rect(160, 140, 300, 160)}},
      // The same block from a U-shaped polygon with a 20-wide slot and a
      // rectangle over the top of the slot.
      {"block from a polygon and a rectangle",
       {poly({{0, 0}, {300, 0}, {300, 300}, {160, 300}, {160, 140}, {140, 140}, {140, 300}, {0, 300}}),
        rect(0, 160, 300, 300)}},
      // A 200-wide path whose middle segment is only 20 long.
      {"path with a jog", {path({{0, 0}, {1000, 0}, {1000, 20}, {2000, 20}}, 200)}},
      // A 50-tall rectangle lying on a 60-wide path: 110 together.
      {"rectangle on a path", {path({{0, 30}, {1000, 30}}, 60), rect(0, 60, 1000, 110)}},
      // Two rectangles that overlap into one wide polygon.
      {"overlapping rectangles", {rect(0, 0, 60, 300), rect(40, 0, 200, 300)}},
  };
  for (const Passing& p : passing) EXPECT_TRUE(check(p.shapes, 100).empty()) << p.name;
}

TEST(MinWidth, narrow_part_of_a_united_region_and_other_datatypes_are_found) {
  Cell cell("top");
  // A wide block on 1/0 with a 30-wide tongue on 1/7: the tongue is narrow.
  cell.add_shape_unchecked({1, 0}, rect(0, 0, 300, 300));
  cell.add_shape_unchecked({1, 7}, rect(300, 100, 800, 130));
  cell.add_shape_unchecked({2, 0}, rect(0, 0, 10, 10));  // another layer number: not checked
  std::vector<Violation> v = check_min_width(cell, {1, 0}, width_rule(100), 100);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0].actual_dbu(), 30.0, 1e-6);
  AABB b = region_box(v[0]);
  EXPECT_GE(b.min.x, 299);
  EXPECT_LE(b.min.x, 300);
  EXPECT_EQ(b.max.x, 800);
  EXPECT_EQ(b.min.y, 100);
  EXPECT_EQ(b.max.y, 130);
}

// Star polygons {n/s} with random radii, crossing themselves: the region a
// layer union makes of one has a filled core with arms around it.
std::vector<Vertex> star(std::mt19937& rng, int32_t x, int32_t y) {
  const int n = 5 + static_cast<int>(rng() % 9);
  int s = 2 + static_cast<int>(rng() % static_cast<uint32_t>((n - 1) / 2));
  if (std::gcd(n, s) != 1) s = 1;
  const double radius = 50.0 + static_cast<double>(rng() % 400);
  std::vector<Vertex> v;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * M_PI * k * s / n, r = radius * (0.5 + static_cast<double>(rng() % 1000) / 1000.0);
    v.push_back({x + static_cast<int32_t>(std::lround(r * std::cos(a))),
                 y + static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return v;
}

// What locates and measures a finding, moved back by (dx, dy), in order.
std::vector<std::array<double, 5>> measures(const std::vector<Violation>& found, double dx, double dy) {
  std::vector<std::array<double, 5>> out;
  for (const Violation& v : found) {
    const BoundsF64 b = float_bounds(*v.location().geometry.as_region());
    out.push_back({v.actual_dbu(), b.x0 - dx, b.y0 - dy, b.x1 - dx, b.y1 - dy});
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool same_measures(const std::vector<std::array<double, 5>>& a, const std::vector<std::array<double, 5>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < 5; ++k)
      if (!(std::fabs(a[i][k] - b[i][k]) < 0.05)) return false;
  return true;
}

// A polygon that crosses itself is examined as the region it covers, as the
// union of the layer makes it, not as a ring of loops: alone, or with a small
// rectangle inside its filled core (which leaves the union as it is), or far
// from the origin, it gives the same findings, each at least 0 wide.
TEST(MinWidth, a_polygon_crossing_itself_is_measured_as_the_region_it_covers_wherever_it_lies) {
  std::mt19937 rng(11);
  for (int it = 0; it < 40; ++it) {
    const std::vector<Vertex> drawn = star(rng, 0, 0);
    const uint32_t w = 10 + rng() % 100;
    const std::vector<std::array<double, 5>> alone = measures(check({poly(drawn)}, w), 0, 0);
    EXPECT_TRUE(same_measures(alone, measures(check({poly(drawn), rect(-2, -2, 2, 2)}, w), 0, 0))) << "star " << it;
    for (const auto& m : alone) EXPECT_GE(m[0], 0.0) << "star " << it;
    for (const int32_t offset : {10000000, 400000000, 2000000000}) {
      std::vector<Vertex> moved = drawn;
      for (Vertex& p : moved) p = {p.x + offset, p.y - offset / 2};
      Cell cell("top");
      cell.add_shape_unchecked({1, 0}, poly(moved));
      for (const auto& found : {check_min_width(cell, {1, 0}, width_rule(w), w),
                                check_min_width_whole_layer(cell, {1, 0}, width_rule(w), w)})
        EXPECT_TRUE(same_measures(alone, measures(found, offset, -offset / 2)))
            << "star " << it << " moved by " << offset;
    }
  }
}

// Among other pieces, the overlay may leave two rectangles that share only a
// stretch of edge as two regions; the narrow contact between them is still
// found, as one neck across it, by the check and by its reference alike.
TEST(MinWidth, a_narrow_contact_between_pieces_that_share_an_edge_is_found) {
  struct Case {
    const char* what;
    std::vector<Shape> shapes;
    uint32_t w;
    double across;  // the contact's width
    AABB square;    // the neck's square
  };
  const Case cases[] = {
      {"2 wide", {rect(29, 1, 49, 5), rect(47, 5, 54, 22), rect(13, 4, 32, 14)}, 4, 2.0, AABB{{47, 4}, {49, 6}}},
      {"5 wide", {rect(13, 14, 24, 32), rect(21, 10, 32, 21), rect(27, 21, 45, 34)}, 10, 5.0, AABB{{27, 18}, {32, 24}}},
  };
  for (const Case& c : cases) {
    Cell cell("top");
    for (const Shape& s : c.shapes) cell.add_shape_unchecked({1, 0}, s);
    for (const auto& found : {check_min_width(cell, {1, 0}, width_rule(c.w), c.w),
                              check_min_width_whole_layer(cell, {1, 0}, width_rule(c.w), c.w)}) {
      const auto neck = std::find_if(found.begin(), found.end(), [&](const Violation& v) {
        return v.actual_dbu() == c.across && region_box(v) == c.square;
      });
      EXPECT_NE(neck, found.end()) << c.what;
    }
  }
}

TEST(MinWidth, round_paths_and_degenerate_polygons_stop_the_check) {
  EXPECT_NE(stop_message([] { check({path({{0, 0}, {100, 0}}, 20, EndStyle::Round)}, 10); }), "");
  std::string degenerate = stop_message([] { check({rect(0, 0, 500, 500), poly({{0, 0}, {5, 5}})}, 10); });
  EXPECT_NE(degenerate.find("degenerate"), std::string::npos) << degenerate;
}

TEST(MinWidthPoly, thin_polygon_is_found_whole_in_either_orientation) {
  PolygonF64 thin = box_f(0, 0, 40, 1000);
  for (const PolygonF64& p : {thin, reversed(thin)}) {
    std::vector<PolygonF64> r = check_min_width_poly({p}, 100);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(area(r[0]), 40000.0, 1e-3);
    EXPECT_EQ(r[0].aabb(), (AABB{{0, 0}, {40, 1000}}));
  }
  EXPECT_TRUE(check_min_width_poly({thin}, 0).empty());
  EXPECT_TRUE(check_min_width_poly({box_f(0, 0, 1000, 1000)}, 100).empty());
  // All vertices on one line: no area, passed over.
  EXPECT_TRUE(check_min_width_poly({fpoly({{0, 0}, {10, 0}, {20, 0}})}, 100).empty());
}

// A polygon that crosses or touches itself is the region it covers, for the
// polygon test as for the cell check: both find the same regions, in either
// vertex order. Read as a ring, a clockwise loop was left whole or not
// found at all, and a loop inside solid material was narrow.
TEST(MinWidthPoly, a_polygon_crossing_or_touching_itself_has_the_regions_the_cell_check_finds) {
  struct Case {
    const char* what;
    std::vector<Vertex> ring;
    size_t regions;
  };
  const Case cases[] = {
      {"figure eight of two wide lobes, one clockwise",
       {{0, 0}, {1000, 0}, {1000, 1600}, {1600, 1600}, {1600, 800}, {0, 800}},
       0},
      {"figure eight whose clockwise lobe is 60 wide",
       {{0, 0}, {1000, 0}, {1000, 1600}, {1060, 1600}, {1060, 800}, {0, 800}},
       1},
      {"a 60 wide loop drawn inside a square",
       {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 500}, {500, 500}, {500, 560}, {0, 560}},
       0},
      {"a vertex on another edge", {{0, 0}, {600, 0}, {600, 80}, {300, 0}, {0, 300}}, 3},
      {"pentagram", {{0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}}, 5},
  };
  constexpr uint32_t w = 100;
  const double a_min = WidthThresholds::of(w).a_min;
  for (const Case& c : cases) {
    Cell cell("top");
    cell.add_shape_unchecked({1, 0}, poly(c.ring));
    std::vector<std::array<double, 5>> expected;
    for (const Violation& v : check_min_width(cell, {1, 0}, width_rule(w), w)) {
      const PolygonF64& r = *v.location().geometry.as_region();
      const BoundsF64 b = float_bounds(r);
      expected.push_back({b.x0, b.y0, b.x1, b.y1, area(r)});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected.size(), c.regions) << c.what;
    std::vector<Vertex> ring = c.ring;
    for (int turn = 0; turn < 2; ++turn, std::reverse(ring.begin(), ring.end())) {
      std::vector<std::array<double, 5>> found;
      for (const PolygonF64& r : check_min_width_poly({PolygonF64::from_vertex_list(ring)}, w)) {
        ASSERT_GT(area(r), a_min) << c.what;
        const BoundsF64 b = float_bounds(r);
        found.push_back({b.x0, b.y0, b.x1, b.y1, area(r)});
      }
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found.size(), expected.size()) << c.what << (turn ? ", reversed" : "");
      for (size_t k = 0; k < found.size(); ++k)
        for (size_t i = 0; i < 5; ++i)
          EXPECT_NEAR(found[k][i], expected[k][i], i < 4 ? 0.05 : 1.0) << c.what << (turn ? ", reversed" : "");
    }
  }
}

TEST(MinWidthPoly, opening_returns_what_does_not_come_back) {
  WidthThresholds th = WidthThresholds::of(100);
  EXPECT_DOUBLE_EQ(th.r, 49.99);
  EXPECT_NEAR(th.a_min, 24.990001, 1e-8);
  // A 40-wide polygon shrinks away: the whole polygon, counter-clockwise.
  std::vector<PolygonF64> whole = morphological_opening_violations(reversed(box_f(0, 0, 40, 1000)), th);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_NEAR(signed_area(whole[0].vertices()), 40000.0, 1e-9);
  // A wide block with a 40-wide tongue: only the tongue.
  PolygonF64 tongue = fpoly({{0, 0}, {300, 0}, {300, 100}, {800, 100}, {800, 140}, {300, 140}, {300, 300}, {0, 300}});
  std::vector<PolygonF64> part = morphological_opening_violations(tongue, th);
  ASSERT_EQ(part.size(), 1u);
  EXPECT_NEAR(area(part[0]), 500.0 * 40.0, 1.0);
  // A ring with holes shrinks with its holes: a frame of 10-wide bars is
  // narrow everywhere, a thick one nowhere.
  std::vector<PolygonF64> frame =
      morphological_opening_violations_rings({box_f(0, 0, 300, 300), box_f(10, 10, 290, 290)}, th);
  EXPECT_NEAR(total_area(frame), 300.0 * 300 - 280.0 * 280, 1e-6);
  EXPECT_TRUE(morphological_opening_violations_rings({box_f(0, 0, 300, 300), box_f(140, 140, 160, 160)}, th).empty());
}

TEST(WidthProbes, strips_of_a_thin_polygon_span_its_long_edges) {
  PolygonF64 thin = box_f(0, 0, 40, 1000);
  for (const PolygonF64& p : {thin, reversed(thin)}) {
    std::vector<PolygonF64> strips = edge_perp_violations_impl(p, 100.0, false, 1.0);
    ASSERT_EQ(strips.size(), 2u);
    for (const PolygonF64& s : strips) {
      EXPECT_GT(signed_area(s.vertices()), 0.0);
      AABB b = s.aabb();
      EXPECT_EQ(b.min.x, 0);
      EXPECT_EQ(b.max.x, 40);
      EXPECT_LE(b.min.y, 1);
      EXPECT_GE(b.max.y, 999);
      EXPECT_NEAR(area(s), 40.0 * 1000, 40.0 * 2);
    }
    std::vector<PolygonF64> merged = edge_perp_violations_impl(p, 100.0, true, 1.0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(area(merged[0]), 40.0 * 1000, 40.0 * 2);
  }
  EXPECT_TRUE(edge_perp_violations_impl(box_f(0, 0, 1000, 1000), 100.0, true, 1.0).empty());
  EXPECT_TRUE(edge_perp_violations_impl(PolygonF64{}, 100.0, true, 1.0).empty());
}

TEST(WidthProbes, a_long_straight_walk_keeps_every_change_of_width) {
  // A 40 high bar with a 10 deep notch in its top, 100 long: the strip of
  // the bottom edge is 40 wide but 30 under the notch, however long the
  // bar, wherever the notch lies and whatever the walk step.
  struct Case {
    double length, notch, step;
  };
  for (const Case& c : {Case{1000, 500, 1.0}, Case{1e7, 5e6, 1.0}, Case{1e7, 200, 12.5}, Case{1e7, 1e7 - 300, 1.0},
                        Case{1e8, 33333333, 12.5}}) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.notch);
    const double m = c.notch, l = c.length;
    PolygonF64 bar =
        PolygonF64::make({{0, 0}, {l, 0}, {l, 40}, {m + 100, 40}, {m + 100, 30}, {m, 30}, {m, 40}, {0, 40}});
    std::vector<PolygonF64> strips = edge_perp_violations_impl(bar, 100.0, false, c.step);
    ASSERT_FALSE(strips.empty());
    const std::vector<Vector2>& v = strips[0].vertices();
    EXPECT_LE(v.size(), 12u);
    double notch_x0 = std::numeric_limits<double>::infinity(), notch_x1 = -notch_x0;
    double full_x0 = notch_x0, full_x1 = notch_x1;
    for (const Vector2& p : v) {
      if (std::fabs(p.y - 30) < 1e-3) notch_x0 = std::min(notch_x0, p.x), notch_x1 = std::max(notch_x1, p.x);
      if (std::fabs(p.y - 40) < 1e-3) full_x0 = std::min(full_x0, p.x), full_x1 = std::max(full_x1, p.x);
    }
    const double slack = c.step + 1.0;
    EXPECT_NEAR(notch_x0, m, slack);
    EXPECT_NEAR(notch_x1, m + 100, slack);
    EXPECT_LE(full_x0, slack);
    EXPECT_GE(full_x1, l - slack);
  }
}

TEST(WidthProbes, a_long_slanted_strip_keeps_a_few_vertices_however_long_and_far_out) {
  // A 45° parallelogram about 2.8 wide under w = 10: its long edges are one
  // straight narrow run each, whose rounded widths scatter about their line
  // once coordinates reach millions; the strips still keep only their
  // corners, and the check finds the strip once, as it does at the origin.
  struct Case {
    int32_t length, offset;
  };
  for (const Case& c :
       {Case{1000, 0}, Case{100000, 100000000}, Case{10000000, 0}, Case{16000000, 0}, Case{1000000, 50000000}}) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.offset);
    const int32_t l = c.length, o = c.offset;
    const double lf = l, of = o;
    PolygonF64 strip = fpoly({{of, of}, {of + 4, of}, {of + lf + 4, of + lf}, {of + lf, of + lf}});
    std::vector<PolygonF64> strips = edge_perp_violations_impl(strip, 10.0, false, 1.0);
    // One along each long edge, one along each short one.
    ASSERT_EQ(strips.size(), 4u);
    // The run's two ends, each taken as the bisection found it, and the
    // ends of the stretch between them.
    for (const PolygonF64& s : strips) EXPECT_LE(s.vertices().size(), 10u);
    std::vector<PolygonF64> merged = edge_perp_violations_impl(strip, 10.0, true, 1.0);
    ASSERT_EQ(merged.size(), 1u);
    // Each strip stops short of the corner it walks towards, as the one
    // walking away starts short of it: a few vertices where they meet there.
    EXPECT_LE(merged[0].vertices().size(), 14u);
    // Not quite the whole: the strips stop short of the acute corners.
    BoundsF64 b = float_bounds(merged[0]);
    EXPECT_NEAR(b.x0, of, 1.0);
    EXPECT_NEAR(b.x1, of + lf + 4, 1.0);
    EXPECT_NEAR(b.y0, of, 1.0);
    EXPECT_NEAR(b.y1, of + lf, 1.0);

    std::vector<Violation> found = check({poly({{o, o}, {o + 4, o}, {o + l + 4, o + l}, {o + l, o + l}})}, 10);
    ASSERT_EQ(found.size(), 1u);
    // Measured across the wire, as its probes found it, not by its box.
    EXPECT_NEAR(found[0].actual_dbu(), 2.0 * std::sqrt(2.0), 1e-4);
    EXPECT_LE(found[0].location().geometry.as_region()->vertices().size(), 8u);
  }
}

TEST(WidthProbes, walk_position_is_where_repeated_additions_arrive) {
  // Starts with every number of fraction bits, from tiny to past 2^22, and
  // steps of the probes and others, against the additions made one by one
  // across binade boundaries; steps that round within a binade are refused.
  test::Lcg rng(7);
  for (int i = 0; i < 400; ++i) {
    const double start = std::ldexp(static_cast<double>(rng.next() >> 11), -30 - static_cast<int>(rng.below(80)));
    const double step = std::array<double, 5>{1.0, 12.5, 0.1, 6.25, 1e-3}[i % 5];
    SCOPED_TRACE(start);
    SCOPED_TRACE(step);
    double t = start;
    bool refused = false;
    for (uint64_t k = 0; k < 3000; ++k, t += step) {
      std::optional<double> at = walk_position(start, step, k);
      if (!at) {
        refused = true;
        break;
      }
      ASSERT_EQ(*at, t) << k;
    }
    // A step of a few binary digits is a multiple of the spacing of the
    // doubles it meets.
    if (step == 1.0 || step == 12.5) {
      EXPECT_FALSE(refused);
    }
    // Far jumps too: a million additions.
    if (!refused && step == 1.0) {
      double u = start;
      for (int k = 0; k < 1000000; ++k) u += step;
      EXPECT_EQ(walk_position(start, step, 1000000), u);
    }
  }
  EXPECT_FALSE(walk_position(-1.0, 1.0, 3));
  EXPECT_FALSE(walk_position(1.0, 0.0, 3));
  EXPECT_FALSE(walk_position(0x1p60, 1.0, 3));
  EXPECT_EQ(walk_position(0.0, 1.0, 5), 5.0);
}

TEST(WidthProbes, walk_position_table_answers_as_walk_position_in_any_order) {
  // Starts of every size and fraction, 0 and refused ones among them, steps
  // that round and steps that do not, asked near, far and back again.
  test::Lcg rng(41);
  size_t answered = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    double start = std::ldexp(static_cast<double>(rng.next() >> 11), -40 - static_cast<int>(rng.below(70)));
    if (i % 17 == 0) start = 0.0;
    if (i % 23 == 0) start = -start - 1.0;
    const double step = std::array<double, 6>{1.0, 12.5, 0.1, 6.25, 1e-3, 0x1p-40}[i % 6];
    WalkPositions table(start, step);
    for (int q = 0; q < 60; ++q) {
      const uint64_t k = q % 3 == 0 ? rng.below(8) : q % 3 == 1 ? rng.below(5000) : rng.next() >> (20 + rng.below(40));
      const std::optional<double> want = walk_position(start, step, k);
      const std::optional<double> got = table.at(k);
      ASSERT_EQ(got.has_value(), want.has_value()) << start << " " << step << " " << k;
      if (want) {
        ASSERT_EQ(*got, *want) << start << " " << step << " " << k;
        ++answered;
      } else {
        ++refused;
      }
    }
  }
  EXPECT_GT(answered, 5000u);
  EXPECT_GT(refused, 500u);
}

TEST(WidthProbes, a_long_slanted_run_from_a_far_corner_keeps_a_few_vertices) {
  // A 45° wire about 40 wide with a 40-wide leg on its upper end, under
  // w = 50: its upper edge has probes only at its far corner, so its run's
  // start is bisected down from an odd position, off the binary grid. The
  // run still keeps only its corners, however long the wire.
  for (int32_t l : {1000, 10000000}) {
    SCOPED_TRACE(l);
    const double lf = l;
    PolygonF64 wire = fpoly({{0, 0}, {lf, lf}, {lf, lf + 1000}, {lf - 40, lf + 1000}, {lf - 40, lf + 17}, {0, 57}});
    std::vector<PolygonF64> strips = edge_perp_violations_impl(wire, 50.0, false, 1.0);
    ASSERT_FALSE(strips.empty());
    for (const PolygonF64& s : strips) EXPECT_LE(s.vertices().size(), 12u);
    std::vector<Violation> found =
        check({poly({{0, 0}, {l, l}, {l, l + 1000}, {l - 40, l + 1000}, {l - 40, l + 17}, {0, 57}})}, 50);
    // Narrow everywhere: the whole wire, once, measured by its narrowest
    // strip (the leg), not by the box of the bend.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].actual_dbu(), 40.0, 1e-4);
    EXPECT_NEAR(area(*found[0].location().geometry.as_region()), area(wire), 1.0);
  }
}

// The distance from p to the nearest edge of the polygon.
double distance_to_boundary(const Vector2& p, const PolygonF64& poly) {
  const std::vector<Vector2>& v = poly.vertices();
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0, n = v.size(); i < n; ++i) {
    const Vector2 a = v[i], b = v[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

TEST(WidthProbes, skipping_walk_draws_the_strips_of_the_walk_over_every_position) {
  // Random star-shaped polygons, slanted strips and notched bars, at the
  // origin and far from it: the strips of the walk that skips stretches lie
  // on those of the walk over every position; where they differ, it is by
  // vertices on a straight side. A bar's stretches have one width each: its
  // strips are the same.
  test::Lcg rng(20261213);
  size_t differing = 0, compared = 0;
  for (int i = 0; i < 450; ++i) {
    std::vector<Vector2> v;
    const int kind = i % 3;
    if (kind == 0) {
      const int n = 3 + static_cast<int>(rng.below(9));
      std::vector<double> angles;
      for (int k = 0; k < n; ++k) angles.push_back(static_cast<double>(rng.below(6283)) / 1000.0);
      std::sort(angles.begin(), angles.end());
      for (double a : angles) {
        const double r = 5.0 + static_cast<double>(rng.below(300));
        v.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
      }
    } else if (kind == 1) {
      const double dx = static_cast<double>(rng.below(4000)) - 2000, dy = 50 + static_cast<double>(rng.below(4000));
      const double t = 1 + static_cast<double>(rng.below(40));
      v = {{0, 0}, {t, 0}, {dx + t, dy}, {dx, dy}};
    } else {
      const double l = 100 + static_cast<double>(rng.below(5000)), h = 5 + static_cast<double>(rng.below(60));
      const double m = static_cast<double>(rng.below(static_cast<uint64_t>(l) - 50));
      const double depth = 1 + static_cast<double>(rng.below(static_cast<uint64_t>(h) - 2));
      const double gap = 1 + static_cast<double>(rng.below(40));
      v = {{0, 0}, {l, 0}, {l, h}, {m + gap, h}, {m + gap, h - depth}, {m, h - depth}, {m, h}, {0, h}};
    }
    const double offset = std::array<double, 3>{0.0, 1e7, -3e7}[i / 3 % 3];
    for (Vector2& p : v) p = {p.x + offset, p.y + offset};
    const double w = std::array<double, 4>{7, 10, 20, 50}[rng.below(4)];
    SCOPED_TRACE(i);
    const std::vector<PolygonF64> rings = {fpoly(v)};
    std::vector<PolygonF64> fast = edge_perp_violations_rings(rings, w, false, 1.0);
    std::vector<PolygonF64> plain = edge_perp_violations_rings(rings, w, false, 1.0, ProbeWalk::EveryPosition);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t k = 0; k < fast.size(); ++k) {
      ++compared;
      if (kind == 2) {
        EXPECT_EQ(fast[k].vertices(), plain[k].vertices());
        continue;
      }
      if (fast[k].vertices() != plain[k].vertices()) ++differing;
      for (const Vector2& p : fast[k].vertices()) EXPECT_LT(distance_to_boundary(p, plain[k]), 1e-4);
      for (const Vector2& p : plain[k].vertices()) EXPECT_LT(distance_to_boundary(p, fast[k]), 1e-4);
    }
  }
  // Both kinds of slanted strip occur: equal ones, and ones that the far
  // offsets scatter.
  EXPECT_GT(compared, 200u);
  EXPECT_GT(differing, 0u);
  EXPECT_LT(differing, compared);
}

TEST(WidthProbes, local_and_full_candidate_walks_give_the_same_strips) {
  // Bars with a long bottom edge facing many slots and holes of random
  // sizes at random depths, on a grid of quarter DBU: the walk along the
  // long edges reads only the candidates near each position. Its strips
  // must be those of the walk that reads every candidate, and of the one
  // that visits every position.
  test::Lcg rng(31);
  auto at = [&](uint64_t bound) { return static_cast<double>(rng.below(bound)) / 4.0; };
  size_t strip_count = 0, cases = 0;
  for (int c = 0; c < 24; ++c) {
    const double w = (c % 3 == 0) ? 100.0 : (c % 3 == 1 ? 50.0 : 20.0 + at(200));
    const double height = w * (0.3 + at(8) / 4.0);
    const double step = (c % 4 == 3) ? 12.5 : (c % 4 == 2 ? 0.75 : 1.0);
    std::vector<Vector2> top, bottom;
    std::vector<PolygonF64> holes;
    double x = 5.0 + at(200);
    const int slots = 40 + static_cast<int>(rng.below(80));
    for (int k = 0; k < slots; ++k) {
      const double wide = 2.0 + at(300), depth = 0.25 + at(static_cast<uint64_t>(height * 2));
      if (rng.below(3) == 0) {  // a notch under the bottom edge's line, or a hole
        const double lift = at(static_cast<uint64_t>(height * 2));
        if (rng.below(2) == 0 && lift + 1 < height - 1) {
          const double y0 = std::fmax(lift, 1.0), y1 = std::fmin(y0 + 1.0 + depth, height - 1.0);
          holes.push_back(PolygonF64::make({{x, y0}, {x, y1}, {x + wide, y1}, {x + wide, y0}}));
        } else {
          bottom.insert(bottom.end(), {{x, 0}, {x, -1.0 - lift}, {x + wide, -1.0 - lift}, {x + wide, 0}});
        }
      } else {
        const double floor = std::fmax(height - depth, 0.5);
        top.insert(top.end(), {{x + wide, height}, {x + wide, floor}, {x, floor}, {x, height}});
      }
      x += wide + 1.0 + at(120);
    }
    std::vector<Vector2> ring = {{0, 0}};
    ring.insert(ring.end(), bottom.begin(), bottom.end());
    ring.insert(ring.end(), {{x, 0}, {x, height}});
    // The top's slots were listed left to right; the ring runs right to left there.
    for (size_t s = top.size(); s >= 4; s -= 4) ring.insert(ring.end(), top.begin() + (s - 4), top.begin() + s);
    ring.push_back({0, height});
    std::vector<PolygonF64> rings = {PolygonF64::make(ring)};
    rings.insert(rings.end(), holes.begin(), holes.end());
    SCOPED_TRACE(c);
    for (bool merge : {false, true}) {
      auto strips = [&](ProbeWalk walk) {
        std::vector<std::vector<Vector2>> out;
        for (const PolygonF64& p : edge_perp_violations_rings(rings, w, merge, step, walk)) out.push_back(p.vertices());
        return out;
      };
      const std::vector<std::vector<Vector2>> local = strips(ProbeWalk::Local);
      EXPECT_EQ(local, strips(ProbeWalk::AllCandidates));
      EXPECT_EQ(local, strips(ProbeWalk::EveryPosition));
      strip_count += local.size();
      ++cases;
    }
  }
  EXPECT_GT(strip_count, 10 * cases);
}

TEST(WidthProbes, slanted_walks_among_many_far_candidates_give_the_same_strips) {
  // Suns: a hundred or so sharp spikes of random lengths round a small
  // core, turned and moved up to 1e9 off the origin. By their boxes a spike's long slanted edges face
  // most of the other spikes' edges, and the walk along them reads only
  // those that a ray of each stretch may meet; its strips must be those of
  // the walk that reads every candidate.
  test::Lcg rng(53);
  auto unit = [&] { return static_cast<double>(rng.below(1u << 20)) / double(1u << 20); };
  size_t strip_count = 0;
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    const int spikes = 80 + static_cast<int>(rng.below(120));
    const double core = 150.0 + 200.0 * unit(), turn = 2.0 * M_PI * unit();
    const double ox = (unit() - 0.5) * 2e9, oy = (unit() - 0.5) * 2e9;
    std::vector<Vector2> ring;
    for (int k = 0; k < spikes; ++k) {
      const double tip = turn + 2.0 * M_PI * k / spikes, valley = tip - M_PI / spikes;
      const double length = 1500.0 + 8000.0 * unit();
      ring.push_back({ox + core * std::cos(valley), oy + core * std::sin(valley)});
      ring.push_back({ox + length * std::cos(tip), oy + length * std::sin(tip)});
    }
    const std::vector<PolygonF64> rings = {PolygonF64::make(ring)};
    for (bool merge : {false, true}) {
      auto strips = [&](ProbeWalk walk) {
        std::vector<std::vector<Vector2>> out;
        for (const PolygonF64& p : edge_perp_violations_rings(rings, 50.0, merge, 1.0, walk))
          out.push_back(p.vertices());
        return out;
      };
      const std::vector<std::vector<Vector2>> local = strips(ProbeWalk::Local);
      EXPECT_EQ(local, strips(ProbeWalk::AllCandidates));
      strip_count += local.size();
    }
  }
  EXPECT_GT(strip_count, 100u);
}

TEST(WidthProbes, a_long_thin_triangle_is_found_once_with_a_few_vertices_however_long) {
  // A triangle 20 high at its base under w = 50: its tip is so sharp that
  // the tip's probes reach back over the whole of both long edges, every
  // position of them narrow. The strips keep a few vertices and the check
  // finds the triangle once, out to the 32-bit bounds.
  for (int64_t l : {int64_t{1000}, int64_t{100000}, int64_t{10000000}, int64_t{3000000000}}) {
    SCOPED_TRACE(l);
    const int32_t x0 = static_cast<int32_t>(-l / 2), x1 = static_cast<int32_t>(l / 2);
    const PolygonF64 tri = fpoly({{double(x0), 0}, {double(x1), 10}, {double(x0), 20}});
    size_t vertices = 0;
    for (const PolygonF64& s : edge_perp_violations_impl(tri, 50.0, false, 1.0)) vertices += s.vertices().size();
    EXPECT_GT(vertices, 0u);
    EXPECT_LE(vertices, 40u);

    std::vector<Violation> found = check({poly({{x0, 0}, {x1, 10}, {x0, 20}})}, 50);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].actual_dbu(), 20.0);
    const PolygonF64& region = *found[0].location().geometry.as_region();
    EXPECT_LE(region.vertices().size(), 12u);
    const BoundsF64 b = float_bounds(region);
    EXPECT_NEAR(b.x0, x0, 1.0);
    EXPECT_NEAR(b.x1, x1, 1.0);
    EXPECT_NEAR(b.y0, 0.0, 1e-6);
    EXPECT_NEAR(b.y1, 20.0, 1e-6);
    EXPECT_NEAR(area(region), area(tri), 1e-6 * area(tri) + 1.0);
  }
}

TEST(WidthProbes, skipping_probes_near_sharp_corners_finds_the_runs_of_probing_every_position) {
  // Thin triangles and kites of any direction, whose sharp corners reach
  // over edges of many probe positions, some narrow and some not: each
  // strip starts where the walk over every position starts it, and the
  // two lie on one another.
  test::Lcg rng(20261214);
  size_t compared = 0;
  for (int i = 0; i < 240; ++i) {
    const double len = std::array<double, 4>{300, 3000, 30000, 200000}[i % 4];
    const double a = static_cast<double>(rng.below(6283)) / 1000.0, c = std::cos(a), s = std::sin(a);
    const double t = 1 + static_cast<double>(rng.below(120));
    const double offset = std::array<double, 3>{0.0, 1000.0, 1e7}[i / 4 % 3];
    auto at = [&](double x, double y) {
      return Vector2{std::round(offset + x * c - y * s), std::round(offset + x * s + y * c)};
    };
    std::vector<Vector2> v = {at(0, 0), at(len, t / 2), at(0, t)};
    if (i % 2 == 1) v.push_back(at(-len / 3, t / 2 + 40));
    const double w = std::array<double, 4>{7, 20, 50, 200}[rng.below(4)];
    SCOPED_TRACE(i);
    const std::vector<PolygonF64> rings = {fpoly(v)};
    std::vector<PolygonF64> fast = edge_perp_violations_rings(rings, w, false, 1.0);
    std::vector<PolygonF64> plain = edge_perp_violations_rings(rings, w, false, 1.0, ProbeWalk::EveryPosition);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t k = 0; k < fast.size(); ++k) {
      ++compared;
      EXPECT_EQ(fast[k].vertices().front(), plain[k].vertices().front());
      for (const Vector2& p : fast[k].vertices()) EXPECT_LT(distance_to_boundary(p, plain[k]), 1e-4);
      for (const Vector2& p : plain[k].vertices()) EXPECT_LT(distance_to_boundary(p, fast[k]), 1e-4);
    }
  }
  EXPECT_GT(compared, 200u);
}

TEST(WidthProbes, hole_edges_bound_and_carry_probes) {
  // A 300 × 300 block with a 280 × 280 hole: 10 wide everywhere. Without the
  // hole no probe finds anything narrower than 100.
  std::vector<PolygonF64> frame = {box_f(0, 0, 300, 300), box_f(10, 10, 290, 290)};
  std::vector<PolygonF64> strips = edge_perp_violations_rings(frame, 100.0, true, 1.0);
  ASSERT_FALSE(strips.empty());
  for (const PolygonF64& s : strips) {
    // Every strip lies in the frame's material, none over the hole.
    for (const Vector2& p : s.vertices()) {
      bool in_hole = p.x > 10 + 1e-6 && p.x < 290 - 1e-6 && p.y > 10 + 1e-6 && p.y < 290 - 1e-6;
      EXPECT_FALSE(in_hole) << p.x << "," << p.y;
    }
  }
  EXPECT_TRUE(edge_perp_violations_rings({box_f(0, 0, 300, 300)}, 100.0, true, 1.0).empty());
}

TEST(RepairUnioned, probes_only_with_coarse_walk_and_no_area_filter) {
  std::vector<PolygonF64> r = check_min_width_poly_repair_unioned({box_f(0, 0, 40, 1000)}, 100);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(area(r[0]), 40000.0, 40.0 * 26);
  EXPECT_TRUE(check_min_width_poly_repair_unioned({box_f(0, 0, 40, 1000)}, 0).empty());
  EXPECT_TRUE(check_min_width_poly_repair_unioned({box_f(0, 0, 1000, 1000)}, 100).empty());
}

}  // namespace
}  // namespace vemra
