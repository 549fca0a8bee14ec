// Necks at reflex corners: where two wide parts meet over less than the
// width, the cell check reports the pinch, measured as the chord across it.
#include "drc/checks/width/width_necks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/width_probes.hpp"
#include "drc_fixtures.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/containment.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

using test::box;
using test::poly;

DRCRule width_rule(uint32_t w) {
  return test::drc_rule("mw", RuleKind::min_width(w), RuleScope::intra({1, 0}));
}

std::vector<Violation> check(const std::vector<Shape>& shapes, uint32_t w) {
  Cell cell("top");
  for (const Shape& s : shapes) cell.add_shape_unchecked({1, 0}, s);
  return check_min_width(cell, {1, 0}, width_rule(w), w);
}

// Two 100 × 100 blocks stacked with a sideways offset, as one polygon: they
// share a 5-long stretch of the line y = 100.
Shape step_polygon() {
  return poly({{0, 0}, {100, 0}, {100, 100}, {195, 100}, {195, 200}, {95, 200}, {95, 100}, {0, 100}});
}

TEST(MinWidthNecks, blocks_meeting_over_less_than_the_width_are_one_finding_at_the_neck) {
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    uint32_t w;
    double width;      // the chord across the neck
    Vector2 midpoint;  // of that chord
  };
  const double diagonal = std::sqrt(50.0);
  const Case cases[] = {
      {"step contact over 5", {box(0, 0, 100, 100), box(95, 100, 195, 200)}, 30, 5.0, {97.5, 100.0}},
      {"step contact over 1", {box(0, 0, 100, 100), box(99, 100, 199, 200)}, 30, 1.0, {99.5, 100.0}},
      {"corners overlapping 5 × 5", {box(0, 0, 100, 100), box(95, 95, 195, 195)}, 30, diagonal, {97.5, 97.5}},
      {"the step as one polygon", {step_polygon()}, 30, 5.0, {97.5, 100.0}},
      {"the step as one polygon, a wide rule", {step_polygon()}, 100, 5.0, {97.5, 100.0}},
      {"the step from a polygon and a rectangle",
       {poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), box(95, 100, 195, 200)},
       30,
       5.0,
       {97.5, 100.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Violation> found = check(c.shapes, c.w);
    ASSERT_EQ(found.size(), 1u) << "both ends of the chord see it; it is one finding";
    const Violation& v = found[0];
    EXPECT_NEAR(v.actual_dbu(), c.width, 1e-9);
    EXPECT_NEAR(v.deficit_dbu(), c.w - c.width, 1e-9);
    EXPECT_EQ(v.required_dbu(), c.w);
    EXPECT_EQ(v.message(), "measured width: " + std::to_string(static_cast<int>(std::lround(c.width))) + " DBU");
    // The region is the layer's around the neck: about the chord's length
    // across, centred on the chord, and nothing of the wide blocks beyond.
    const PolygonF64& region = *v.location().geometry.as_region();
    const BoundsF64 b = float_bounds(region);
    EXPECT_NEAR(b.x1 - b.x0, c.width, 1e-3);
    EXPECT_NEAR(b.y1 - b.y0, c.width, 1e-3);
    EXPECT_NEAR((b.x0 + b.x1) / 2, c.midpoint.x, 1e-3);
    EXPECT_NEAR((b.y0 + b.y1) / 2, c.midpoint.y, 1e-3);
    EXPECT_GT(signed_area(region.vertices()), 0.0);
  }
}

// Only the narrowest cut across a pinch is reported: a chord that leans
// along one of its corner's edges is a wider cut across the same neck.
TEST(MinWidthNecks, wider_cuts_across_a_reported_neck_are_not_reported) {
  const std::vector<Violation> found = check({box(0, 0, 90, 150), box(60, 150, 220, 340), box(0, 70, 180, 100)}, 70);
  ASSERT_FALSE(found.empty());
  for (const Violation& v : found) EXPECT_NEAR(v.actual_dbu(), 30.0, 1e-9) << v.message();
}

// A Butt path's segments are separate quadrilaterals: each bend's outer
// corner is notched, 22/sqrt(2) across from the inner corner. That is how
// the path is modelled, not a narrowing of it; a path narrower than the rule
// and a neck made by another shape against the path are still found.
TEST(MinWidthNecks, notches_at_butt_path_bends_are_not_necks) {
  const Shape hook = test::butt_path({{0, 0}, {0, -185}, {-52, -185}, {-52, 2}}, 22);
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    uint32_t w;
    std::vector<double> widths;  // of the findings, in order
  };
  const Case cases[] = {
      {"bends of a path as wide as the rule", {hook}, 20, {}},
      {"a block's corner overlapping the path's end", {hook, box(8, -3, 108, 97)}, 20, {std::sqrt(18.0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool whole_layer : {false, true}) {
      Cell cell("top");
      for (const Shape& s : c.shapes) cell.add_shape_unchecked({1, 0}, s);
      const std::vector<Violation> found = whole_layer ? check_min_width_whole_layer(cell, {1, 0}, width_rule(c.w), c.w)
                                                       : check_min_width(cell, {1, 0}, width_rule(c.w), c.w);
      ASSERT_EQ(found.size(), c.widths.size()) << (found.empty() ? "" : found[0].message());
      for (size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k].actual_dbu(), c.widths[k], 1e-9);
    }
  }
  // Narrower than the rule: the path itself is reported, along both legs.
  const std::vector<Violation> narrow = check({hook}, 30);
  for (const Vector2 p : {Vector2{0, -90}, Vector2{-52, -90}})
    EXPECT_TRUE(std::any_of(narrow.begin(), narrow.end(),
                            [&](const Violation& v) {
                              return point_in_polygon(v.location().geometry.as_region()->vertices(), p.x, p.y, 0.0);
                            }))
        << p.x << " " << p.y;
}

// The whole-layer reference check finds the same necks as the check with
// its shortcuts, and the rule run reports them.
TEST(MinWidthNecks, reference_check_finds_the_same_neck) {
  Cell cell("top");
  cell.add_shape_unchecked({1, 0}, box(0, 0, 100, 100));
  cell.add_shape_unchecked({1, 0}, box(95, 95, 195, 195));
  const std::vector<Violation> plain = check_min_width_whole_layer(cell, {1, 0}, width_rule(30), 30);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NEAR(plain[0].actual_dbu(), std::sqrt(50.0), 1e-9);
  EXPECT_EQ(plain[0].message(), "measured width: 7 DBU");
}

// A neck inside a part that the other detectors report already is not
// reported again; a neck apart from it is.
TEST(MinWidthNecks, necks_inside_narrow_parts_are_not_reported_twice) {
  // An L whose foot is 20 high: the reflex corner's chord down to the foot's
  // bottom lies on the narrow foot, which is the one finding.
  std::vector<Violation> foot = check({poly({{0, 0}, {500, 0}, {500, 20}, {60, 20}, {60, 300}, {0, 300}})}, 50);
  ASSERT_EQ(foot.size(), 1u);
  EXPECT_NEAR(foot[0].actual_dbu(), 20.0, 1e-6);
  // A narrow arm far from a step contact: two findings, the arm and the neck.
  std::vector<Violation> both = check({box(0, 0, 100, 100), box(95, 100, 195, 200), box(500, 0, 520, 300)}, 30);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both[0].actual_dbu(), 20.0, 1e-9);
  EXPECT_NEAR(both[1].actual_dbu(), 5.0, 1e-9);
  // A step contact inside a narrow frame, joined to it by a narrow spoke:
  // the frame and spoke are one finding with a hole, and the neck, inside
  // that hole, is no part of it.
  std::vector<Violation> framed =
      check({box(0, 0, 600, 10), box(0, 590, 600, 600), box(0, 0, 10, 600), box(590, 0, 600, 600),
             box(10, 245, 200, 255), box(200, 200, 300, 300), box(295, 300, 395, 400)},
            30);
  ASSERT_EQ(framed.size(), 2u);
  EXPECT_NEAR(framed[0].actual_dbu(), 10.0, 1e-6);
  EXPECT_NEAR(framed[1].actual_dbu(), 5.0, 1e-9);
}

// Reflex corners where the shape is wide: the chord runs along an edge, out
// through the outside, to an edge that faces away, or is at least w long.
TEST(MinWidthNecks, wide_shapes_with_reflex_corners_pass) {
  // A band of 10-high steps, 200 wide across: consecutive steps' edges meet
  // at right angles and never face each other across the inside.
  std::vector<Vertex> band = {{0, 0}, {200, 0}};
  for (int32_t i = 1; i <= 19; ++i)
    band.push_back({200 + 10 * (i - 1), 10 * i}), band.push_back({200 + 10 * i, 10 * i});
  band.push_back({390, 400});
  for (int32_t i = 19; i >= 1; --i) band.push_back({10 * i, 10 * i + 210}), band.push_back({10 * i, 10 * i + 200});
  band.push_back({0, 210});
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    uint32_t w;
  };
  const Case cases[] = {
      {"staircase of 100 steps",
       {poly({{0, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 300}, {0, 300}})},
       100},
      {"band of small steps", {poly(band)}, 100},
      {"5-wide slot",
       {poly({{0, 0}, {300, 0}, {300, 300}, {152, 300}, {152, 100}, {147, 100}, {147, 300}, {0, 300}})},
       100},
      {"block with a 20 × 20 hole",
       {box(0, 0, 300, 140), box(0, 160, 300, 300), box(0, 140, 140, 160), box(160, 140, 300, 160)},
       100},
      {"T of rectangles", {box(0, 0, 300, 100), box(100, 100, 200, 300)}, 100},
      {"T as a polygon",
       {poly({{0, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 300}, {100, 300}, {100, 100}, {0, 100}})},
       100},
      {"L with arms of the width", {poly({{0, 0}, {100, 0}, {100, 30}, {30, 30}, {30, 100}, {0, 100}})}, 30},
      {"corners overlapping by the width's diagonal", {box(0, 0, 100, 100), box(79, 79, 179, 179)}, 29},
      {"step contact over the width", {box(0, 0, 100, 100), box(70, 100, 170, 200)}, 30},
      {"comb of 60-wide teeth 75 apart",
       {poly({{0, 0},     {600, 0},   {600, 380}, {540, 380}, {540, 80},  {465, 80}, {465, 380},
              {405, 380}, {405, 80},  {330, 80},  {330, 380}, {270, 380}, {270, 80}, {195, 80},
              {195, 380}, {135, 380}, {135, 80},  {60, 80},   {60, 380},  {0, 380}})},
       50},
      // The nearest point of an edge is its end, yet the edge beyond that
      // end comes nearer: no chord there is locally shortest.
      {"chamfered corner across from a notch",
       {poly({{0, 0}, {200, 0}, {200, 100}, {150, 100}, {150, 120}, {140, 130}, {0, 130}})},
       50},
      {"a collinear vertex on the far side",
       {poly({{0, 0}, {40, 0}, {50, 0}, {50, 10}, {100, 10}, {100, 100}, {0, 100}})},
       20},
      {"octagon with chamfers under a block",
       {poly({{0, 3}, {3, 0}, {279, 0}, {282, 3}, {282, 30}, {279, 33}, {3, 33}, {0, 30}}), box(-35, 5, 217, 142)},
       20},
  };
  for (const Case& c : cases) {
    const std::vector<Violation> found = check(c.shapes, c.w);
    EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found[0].message());
  }
}

// The detector alone: both ends of a chord give it once, ends in order; a
// hole's corners see the outer ring across a thin band.
TEST(WidthNecks, chords_of_outer_rings_and_holes) {
  auto ring = [](std::vector<Vector2> v) { return PolygonF64::make(std::move(v)); };
  const Rings step = {ring({{0, 0}, {100, 0}, {100, 100}, {195, 100}, {195, 200}, {95, 200}, {95, 100}, {0, 100}})};
  std::vector<WidthNeck> necks = width_necks(step, 30);
  ASSERT_EQ(necks.size(), 1u);
  EXPECT_EQ(necks[0].a, (Vector2{95, 100}));
  EXPECT_EQ(necks[0].b, (Vector2{100, 100}));
  EXPECT_EQ(necks[0].width, 5.0);
  EXPECT_TRUE(width_necks(step, 5).empty()) << "a neck as wide as the rule passes";
  EXPECT_TRUE(width_necks(step, 0).empty());

  // Two blocks meeting at a point, one ring through it, and a third block
  // whose corner lies across the outside notch between them: no neck.
  const Rings pinch = {ring({{15, 120},
                             {75, 120},
                             {75, 175},
                             {105, 175},
                             {105, 245},
                             {75, 245},
                             {75, 235},
                             {70, 235},
                             {70, 180},
                             {75, 180},
                             {75, 175},
                             {15, 175}})};
  EXPECT_TRUE(width_necks(pinch, 25).empty());

  // A 100 × 100 block with a 20 × 20 hole 4 from its left side (clockwise):
  // the hole's left corners reach the outer left edge across 4.
  const Rings frame = {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), ring({{4, 40}, {4, 60}, {24, 60}, {24, 40}})};
  necks = width_necks(frame, 10);
  ASSERT_EQ(necks.size(), 2u);
  EXPECT_EQ(necks[0].a, (Vector2{0, 40}));
  EXPECT_EQ(necks[0].b, (Vector2{4, 40}));
  EXPECT_EQ(necks[1].a, (Vector2{0, 60}));
  EXPECT_EQ(necks[1].b, (Vector2{4, 60}));
  EXPECT_TRUE(width_necks(frame, 4).empty());
}

// Unions of a few rectangles on a small lattice, checked against a raster of
// unit cells. A lattice point is a reflex corner where three of its four
// cells are filled. From such a corner v, a boundary lattice point x is the
// nearest point of a boundary edge through it when a unit piece of that
// edge leaves x away from v's foot on it ((v − x)·d ≤ 0) with the inside
// towards v ((v − x)·n > 0); a neck when besides 0 < |v − x| < w and the
// open chord lies inside the filled cells. On such unions those nearest
// points are lattice points, so the raster sees every chord.
class Raster {
 public:
  static constexpr int kSide = 64;

  void fill(int x0, int y0, int x1, int y1) {
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) cells_[x][y] = true;
  }
  bool cell(int x, int y) const { return x >= 0 && y >= 0 && x < kSide && y < kSide && cells_[x][y]; }
  int around(int x, int y) const { return cell(x - 1, y - 1) + cell(x, y - 1) + cell(x - 1, y) + cell(x, y); }
  bool reflex(int x, int y) const { return around(x, y) == 3; }

  // Whether the point lies inside (every cell whose closure holds it is filled).
  bool inside(double px, double py) const {
    const double fx = std::floor(px), fy = std::floor(py);
    const bool ix = fx == px, iy = fy == py;
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    for (int dx = ix ? -1 : 0; dx <= 0; ++dx)
      for (int dy = iy ? -1 : 0; dy <= 0; ++dy)
        if (!cell(x + dx, y + dy)) return false;
    return true;
  }

  // Whether the open segment between two lattice points lies inside: at
  // every crossing of a lattice line, and between consecutive crossings.
  bool sees(int vx, int vy, int px, int py) const {
    std::vector<double> ts = {0.0, 1.0};
    for (int x = std::min(vx, px) + 1; x < std::max(vx, px); ++x) ts.push_back(double(x - vx) / (px - vx));
    for (int y = std::min(vy, py) + 1; y < std::max(vy, py); ++y) ts.push_back(double(y - vy) / (py - vy));
    std::sort(ts.begin(), ts.end());
    auto at = [&](double t) { return inside(vx + t * (px - vx), vy + t * (py - vy)); };
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      if (k > 0 && !at(ts[k])) return false;
      if (!at((ts[k] + ts[k + 1]) / 2)) return false;
    }
    return true;
  }

  // The inside normal of the unit boundary piece from (px, py) one step
  // along (dx, dy), towards its filled cell; (0, 0) where it is no boundary.
  std::array<int, 2> normal(int px, int py, int dx, int dy) const {
    // The cells on either side: below and above a horizontal piece, left
    // and right of a vertical one.
    const int cx = dx < 0 ? px - 1 : px, cy = dy < 0 ? py - 1 : py;
    const bool first = dx != 0 ? cell(cx, py - 1) : cell(px - 1, cy);
    const bool second = dx != 0 ? cell(cx, py) : cell(px, cy);
    if (first == second) return {0, 0};
    return dx != 0 ? std::array<int, 2>{0, first ? -1 : 1} : std::array<int, 2>{first ? -1 : 1, 0};
  }

  // Whether (px, py) is the point of a boundary edge through it nearest to
  // v, with the inside of that edge towards v.
  bool faces(int vx, int vy, int px, int py) const {
    const int ux = vx - px, uy = vy - py;
    for (const std::array<int, 2> d : {std::array<int, 2>{1, 0}, std::array<int, 2>{0, 1}}) {
      const std::array<int, 2> n1 = normal(px, py, d[0], d[1]), n2 = normal(px, py, -d[0], -d[1]);
      const int along = ux * d[0] + uy * d[1];
      // Inside one edge running on both ways: only its foot is nearest.
      if (n1 == n2 && n1 != std::array<int, 2>{0, 0}) {
        if (along == 0 && ux * n1[0] + uy * n1[1] > 0) return true;
        continue;
      }
      // Otherwise x is a corner, the end of the edges through it: the
      // chord is shortest there only when v lies on or behind x along
      // every boundary piece at x.
      if (!behind_every_piece(ux, uy, px, py)) return false;
      if (n1 != std::array<int, 2>{0, 0} && along <= 0 && ux * n1[0] + uy * n1[1] > 0) return true;
      if (n2 != std::array<int, 2>{0, 0} && -along <= 0 && ux * n2[0] + uy * n2[1] > 0) return true;
    }
    return false;
  }

  // Whether (ux, uy) · d ≤ 0 for every unit boundary piece d leaving (px, py).
  bool behind_every_piece(int ux, int uy, int px, int py) const {
    for (const std::array<int, 2> d :
         {std::array<int, 2>{1, 0}, std::array<int, 2>{-1, 0}, std::array<int, 2>{0, 1}, std::array<int, 2>{0, -1}})
      if (normal(px, py, d[0], d[1]) != std::array<int, 2>{0, 0} && ux * d[0] + uy * d[1] > 0) return false;
    return true;
  }

  // Every neck chord narrower than w, ends in lexicographic order: locally
  // shortest at both ends, so x lies on or behind v along v's edges too.
  std::set<std::array<int, 4>> necks(double w) const {
    std::set<std::array<int, 4>> out;
    for (int vx = 0; vx <= kSide; ++vx)
      for (int vy = 0; vy <= kSide; ++vy) {
        if (!reflex(vx, vy)) continue;
        for (int px = 0; px <= kSide; ++px)
          for (int py = 0; py <= kSide; ++py) {
            const double d = std::hypot(px - vx, py - vy);
            if (!(d > 0 && d < w) || !behind_every_piece(px - vx, py - vy, vx, vy) || !faces(vx, vy, px, py) ||
                !sees(vx, vy, px, py))
              continue;
            out.insert(std::make_pair(vx, vy) < std::make_pair(px, py) ? std::array<int, 4>{vx, vy, px, py}
                                                                       : std::array<int, 4>{px, py, vx, vy});
          }
      }
    return out;
  }

 private:
  std::array<std::array<bool, kSide>, kSide> cells_{};
};

// A U whose bottom edge is slanted: from the inner corner (60, k + 30) the
// chord runs square onto the bottom edge, where its end is rounded. That end
// may lie a hair beyond the edge, which must not hide the chord behind the
// very edge it ends on, wherever the region lies.
TEST(WidthNecks, a_chord_ending_inside_a_slanted_edge_is_found_wherever_the_region_lies) {
  for (const double offset : {0.0, 1e7, 4e8})
    for (int k = 1; k <= 60; ++k) {
      auto at = [offset](double x, double y) { return Vector2{x + offset, y - offset}; };
      const double top = k + 30.0;
      const Rings u = {PolygonF64::make(
          {at(0, 0), at(100, k), at(100, 200), at(60, 200), at(60, top), at(40, top), at(40, 200), at(0, 200)})};
      const double across = (40.0 * k + 3000.0) / std::sqrt(10000.0 + k * k);  // from (60, top) to the bottom line
      const std::vector<WidthNeck> necks = width_necks(u, 50);
      const auto it = std::find_if(necks.begin(), necks.end(),
                                   [&](const WidthNeck& n) { return std::fabs(n.width - across) < 1e-6; });
      ASSERT_NE(it, necks.end()) << "k = " << k << ", offset " << offset;
      EXPECT_EQ(it->a, at(60, top)) << "k = " << k << ", offset " << offset;
    }
}

TEST(WidthNecks, random_unions_of_rectangles_match_a_raster_oracle) {
  std::mt19937 rng(1213);
  std::uniform_int_distribution<int> pos(0, 44), size(3, 20), width(2, 24);
  size_t necks_seen = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<PolygonF64> boxes;
    for (int k = 0, n = 2 + round % 5; k < n; ++k) {
      const double x = pos(rng), y = pos(rng), x1 = x + size(rng), y1 = y + size(rng);
      boxes.push_back(PolygonF64::make({{x, y}, {x1, y}, {x1, y1}, {x, y1}}));
    }
    const double w = width(rng);
    // Each region of the union on its own raster: its cells are those whose
    // centres lie inside its outer ring and outside its holes.
    for (Rings region : regions_of(or_panic(union_f64(boxes)))) {
      Raster raster;
      for (int cx = 0; cx < Raster::kSide; ++cx)
        for (int cy = 0; cy < Raster::kSide; ++cy) {
          bool in = point_in_polygon(region[0].vertices(), cx + 0.5, cy + 0.5, 0.0);
          for (size_t k = 1; in && k < region.size(); ++k)
            in = !point_in_polygon(region[k].vertices(), cx + 0.5, cy + 0.5, 0.0);
          if (in) raster.fill(cx, cy, cx + 1, cy + 1);
        }
      for (size_t k = 0; k < region.size(); ++k) {
        std::vector<Vector2> v = region[k].to_ccw();
        if (k > 0) std::reverse(v.begin(), v.end());
        region[k] = PolygonF64::make(std::move(v));
      }
      std::set<std::array<int, 4>> found;
      for (const WidthNeck& n : width_necks(region, w)) {
        EXPECT_EQ(n.width, std::hypot(n.b.x - n.a.x, n.b.y - n.a.y));
        found.insert(
            {static_cast<int>(n.a.x), static_cast<int>(n.a.y), static_cast<int>(n.b.x), static_cast<int>(n.b.y)});
      }
      ASSERT_EQ(found, raster.necks(w)) << "round " << round << " w " << w;
      necks_seen += found.size();
    }
  }
  EXPECT_GT(necks_seen, 50u);
}

constexpr double kPi = 3.14159265358979323846;

// Small regions of every kind the check meets, far from the origin as well:
// bent paths (each segment a quadrilateral), octagons, hexagon chains turned
// off 45°, notched blocks and frames with a hole, their parts placed at
// random so that some meet over less than the width.
std::vector<Rings> random_small_regions(std::mt19937& rng, double offset) {
  std::uniform_int_distribution<int> kind(0, 4), size(30, 90), jitter(-40, 40), turn(0, 359), parts(1, 4);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PolygonF64> shapes;
  auto add = [&](std::vector<Vector2> v) {
    for (Vector2& p : v) p = {p.x + offset, p.y - offset};
    shapes.push_back(PolygonF64::make(std::move(v)));
  };
  auto regular = [&](double cx, double cy, double r, int n, double phase) {
    std::vector<Vector2> v;
    for (int k = 0; k < n; ++k)
      v.push_back({cx + r * std::cos(phase + 2 * kPi * k / n), cy + r * std::sin(phase + 2 * kPi * k / n)});
    add(std::move(v));
  };
  double x = 0;
  for (int p = 0, n = parts(rng); p < n; ++p) {
    const double r = size(rng), y = jitter(rng);
    switch (kind(rng)) {
      case 0: {
        // A path of three or four segments, each a rectangle along it, bent
        // by up to 90° either way.
        double px = x, py = y, heading = (turn(rng) % 90 - 45) * kPi / 180;
        const double half = r * 0.4;
        for (int s = 0; s < 3 + p % 2; ++s) {
          const double len = 60 + 3 * size(rng), qx = px + len * std::cos(heading), qy = py + len * std::sin(heading);
          const double nx = -std::sin(heading) * half, ny = std::cos(heading) * half;
          add({{px - nx, py - ny}, {qx - nx, qy - ny}, {qx + nx, qy + ny}, {px + nx, py + ny}});
          px = qx, py = qy;
          heading += (unit(rng) - 0.5) * kPi;
        }
        break;
      }
      case 1: {
        const double c = std::round(r * 0.3), h = std::round(r * (0.3 + 0.7 * unit(rng)));
        add({{x - r + c, y - h},
             {x + r - c, y - h},
             {x + r, y - h + c},
             {x + r, y + h - c},
             {x + r - c, y + h},
             {x - r + c, y + h},
             {x - r, y + h - c},
             {x - r, y - h + c}});
        break;
      }
      case 2:
        for (int k = 0; k < 3; ++k) regular(x + k * (1.6 * r + jitter(rng) * 0.5), y, r, 6, turn(rng) * kPi / 180);
        break;
      case 3: {
        // A block with a notch cut into its top, the notch's floor slanted.
        const double nw = 10 + unit(rng) * 60, depth = 20 + unit(rng) * 150;
        add({{x - r, y - 100},
             {x + r, y - 100},
             {x + r, y + 100},
             {x + nw / 2, y + 100},
             {x + nw / 2, y + 100 - depth},
             {x - nw / 2, y + 100 - depth + jitter(rng) * 0.2},
             {x - nw / 2, y + 100},
             {x - r, y + 100}});
        break;
      }
      default: {
        // A frame of four pieces round an octagonal hole, its wall 20 to 80.
        const double outer = 2 * r + 60, t = 20 + unit(rng) * 60, inner = outer - t;
        const double o[8][2] = {{-0.5, -1}, {0.5, -1}, {1, -0.5}, {1, 0.5}, {0.5, 1}, {-0.5, 1}, {-1, 0.5}, {-1, -0.5}};
        for (int q = 0; q < 4; ++q) {
          std::vector<Vector2> piece;
          for (int k : {2 * q, 2 * q + 1, 2 * q + 2})
            piece.push_back({x + outer * o[k % 8][0], y + outer * o[k % 8][1]});
          for (int k : {2 * q + 2, 2 * q + 1, 2 * q})
            piece.push_back({x + inner * o[k % 8][0], y + inner * o[k % 8][1]});
          add(std::move(piece));
        }
      }
    }
    x += 2 * r + jitter(rng);
  }
  return test::oriented_regions(or_panic(union_f64(shapes)));
}

// The chords listed in advance hold every neck found, ends and width
// exactly, at widths random and just above the necks' own, where a listing
// that stopped short of w would lose them.
TEST(WidthNecks, every_neck_is_among_the_chords_listed_in_advance) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> width(20.0, 90.0);
  size_t necks_seen = 0, near_w = 0, regions_without = 0;
  for (int round = 0; round < 400; ++round) {
    const double offset = round % 3 == 0 ? 0.0 : (round % 3 == 1 ? 1e7 : 4e8);
    for (const Rings& region : random_small_regions(rng, offset)) {
      std::vector<double> widths = {width(rng), width(rng)};
      for (const WidthNeck& n : width_necks(region, 120.0))
        widths.insert(widths.end(), {std::nextafter(n.width, 1e9), n.width * 1.05});
      for (const double w : widths) {
        const std::vector<WidthNeck> necks = width_necks(region, w);
        const std::optional<std::vector<WidthNeck>> chords = neck_candidates(region, w, 1u << 20);
        ASSERT_TRUE(chords.has_value());
        if (chords->empty()) ++regions_without;
        for (const WidthNeck& n : necks) {
          const bool listed = std::any_of(chords->begin(), chords->end(), [&](const WidthNeck& c) {
            return c.a == n.a && c.b == n.b && c.width == n.width;
          });
          ASSERT_TRUE(listed) << "round " << round << " w " << w << ": neck " << n.a.x << "," << n.a.y << " - " << n.b.x
                              << "," << n.b.y << " of " << n.width;
          near_w += n.width > 0.9 * w ? 1 : 0;
        }
        necks_seen += necks.size();
      }
    }
  }
  EXPECT_GT(necks_seen, 500u);
  EXPECT_GT(near_w, 100u);
  EXPECT_GT(regions_without, 100u);
  // A region of more edges than allowed gets no list.
  std::mt19937 again(77);
  const std::vector<Rings> regions = random_small_regions(again, 0.0);
  EXPECT_FALSE(neck_candidates(regions.front(), 50.0, 3).has_value());
}

// The probes' quick test says "clear" only where the probes themselves find
// no strip: on the same random regions, at widths random and just above and
// below their necks, where the far side of a pinch lies at the band's edge.
TEST(WidthProbesClear, regions_said_clear_give_no_strip) {
  std::mt19937 rng(91);
  std::uniform_real_distribution<double> width(20.0, 90.0);
  size_t clear = 0, strips = 0, near_w = 0;
  for (int round = 0; round < 300; ++round) {
    const double offset = round % 3 == 0 ? 0.0 : (round % 3 == 1 ? 1e7 : 4e8);
    for (const Rings& region : random_small_regions(rng, offset)) {
      std::vector<double> widths = {width(rng), width(rng)};
      for (const WidthNeck& n : width_necks(region, 120.0))
        widths.insert(widths.end(), {n.width * 0.98, n.width * 1.02, std::nextafter(n.width, 1e9)});
      for (const double w : widths) {
        const bool none = probes_find_no_strip(region, w);
        strips += none ? 0 : 1;
        if (!probes_clear_of_edges(region, w, 1u << 20)) continue;
        ++clear;
        ASSERT_TRUE(none) << "round " << round << " w " << w;
        // A neck a little wider than w: its far side lies just beyond the band.
        for (const WidthNeck& n : width_necks(region, 1.12 * w)) near_w += n.width >= w ? 1 : 0;
      }
    }
  }
  EXPECT_GT(clear, 300u);
  EXPECT_GT(strips, 300u);
  EXPECT_GT(near_w, 50u);
  std::mt19937 again(91);
  EXPECT_FALSE(probes_clear_of_edges(random_small_regions(again, 0.0).front(), 50.0, 3));
}

}  // namespace
}  // namespace vemra
