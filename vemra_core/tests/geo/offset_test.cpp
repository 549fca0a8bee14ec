/*
 * Tests the offset routines at three levels: shape offsets that return integer shapes, polygon and
 * region offsets that return float rings on a 2^-16 grid, and plain float offsets with sharp or
 * round joins. Fixed cases pin exact rings and areas. Seeded random cases compare the integer
 * result with rounding each float ring on its own. That rounding is accepted when the rings stay
 * sound; otherwise a sound union covering the float region within kRoundingMargin is required.
 * Zero-width stretches are compared with the same region drawn without them, by area and by
 * inside/outside at sample points clear of both outlines.
 */
#include "geo/offset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"
#include "geo/sound_rings.hpp"
#include "support/contour_sampling.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

using test::same_ring;
using test::signed_area;
using test::square;
using VList = std::vector<Vertex>;
using Points = std::vector<Vector2>;

constexpr double kPi = 3.141592653589793;

// EXPECT_TRUE, not ASSERT, so a non-polygon result is reported but its vertices are still
// collected. Callers then compare whole rings with same_ring.
std::vector<VList> offset_polygon_shape(const VList& vertices, int32_t delta) {
  std::vector<VList> out;
  for (const Shape& s : offset_shape(Shape(Polygon::make(vertices)), delta)) {
    EXPECT_TRUE(s.is_polygon());
    out.push_back(s.polygon().vertices());
  }
  return out;
}

TEST(ShapeOffset, polygons_come_back_with_sharp_corners_rounded_outwards) {
  struct Case {
    const char* name;
    VList input;
    int32_t delta;
    VList expected;
  };
  const VList l_shape = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  // Worked example: growing the right triangle by 1 moves its hypotenuse to x + y = 10 + √2. That
  // meets y = −1 at x ≈ 12.41, which rounds away from the centroid to 13. The clockwise square
  // must match the ring square(−1, −1, 11, 11).
  const std::vector<Case> cases = {
      // The 45° corners stay sharp: only corners under π/32 are cut.
      {"right triangle grown", {{0, 0}, {10, 0}, {0, 10}}, 1, {{-1, -1}, {13, -1}, {-1, 13}}},
      {"L grown", l_shape, 2, {{-2, -2}, {22, -2}, {22, 12}, {12, 12}, {12, 22}, {-2, 22}}},
      {"L shrunk", l_shape, -3, {{3, 3}, {17, 3}, {17, 7}, {7, 7}, {7, 17}, {3, 17}}},
      {"clockwise square grown", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, square(-1, -1, 11, 11)},
  };
  for (const Case& c : cases) {
    auto got = offset_polygon_shape(c.input, c.delta);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_TRUE(same_ring(got[0], c.expected)) << c.name << ": " << test::ring_text(got[0]);
  }
}

TEST(ShapeOffset, closing_the_mouth_of_a_c_shape_leaves_a_clockwise_hole) {
  // A 20x20 cavity opening to the right through a channel 4 units wide;
  // growing by 3 closes the channel and leaves the cavity as a hole.
  VList shape = {{0, 0},   {40, 0},  {40, 18}, {30, 18}, {30, 10}, {10, 10},
                 {10, 30}, {30, 30}, {30, 22}, {40, 22}, {40, 40}, {0, 40}};
  // Each wall moves 3, so the 4-wide channel closes. The 20×20 cavity from (10, 10) to (30, 30)
  // shrinks to (13, 13)–(27, 27). The outer ring is expected first and the hole second.
  auto got = offset_shape(Shape(Polygon::make(shape)), 3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_GT(signed_area(got[0].polygon().vertices()), 0.0) << test::ring_text(got[0].polygon().vertices());
  VList hole = square(13, 13, 27, 27);
  // square gives the ring in one turning; reversing it gives the clockwise turning the hole is
  // expected to have.
  std::reverse(hole.begin(), hole.end());
  EXPECT_TRUE(same_ring(got[1].polygon().vertices(), hole)) << test::ring_text(got[1].polygon().vertices());
}

TEST(ShapeOffset, rectangles_move_their_corners_and_vanish_when_inverted) {
  struct Case {
    Vertex ll, ur;
    int32_t delta;
    bool present;
    Vertex want_ll, want_ur;
  };
  // Inverted corners are moved the same way as ordinary ones: lower_left by −delta and upper_right
  // by +delta. For example, (10, 10)/(0, 0) with delta 6 gives (4, 4)/(6, 6), while delta 3 gives
  // (7, 7)/(3, 3), which is still inverted, so nothing. A 10×10 box shrunk by 5 reaches zero width
  // and vanishes. In the last case −2147483000 − 1000 would overflow, so it is clamped to
  // INT32_MIN.
  const std::vector<Case> cases = {
      {{0, 0}, {10, 10}, 2, true, {-2, -2}, {12, 12}},
      {{0, 0}, {10, 10}, -4, true, {4, 4}, {6, 6}},
      {{0, 0}, {10, 10}, -5, false, {}, {}},
      {{0, 0}, {10, 10}, 0, true, {0, 0}, {10, 10}},
      {{10, 10}, {0, 0}, 0, false, {}, {}},
      {{10, 10}, {0, 0}, 3, false, {}, {}},
      {{10, 10}, {0, 0}, 6, true, {4, 4}, {6, 6}},
      // Saturating at the coordinate range instead of wrapping into an inverted box.
      {{-2147483000, 0}, {2147483000, 10}, 1000, true, {-2147483647 - 1, -1000}, {2147483647, 1010}},
  };
  for (const Case& c : cases) {
    // Because the stored box contradicts the corners, a match on want_ll/want_ur shows the corners
    // alone were used. The output's own box must then agree with its new corners.
    Rectangle r{AABB{{99, 99}, {-99, -99}}, c.ll, c.ur};  // the stored box is not consulted
    auto got = offset_shape(Shape(r), c.delta);
    ASSERT_EQ(got.size(), c.present ? 1u : 0u) << c.delta;
    if (!c.present) continue;
    ASSERT_TRUE(got[0].is_rectangle());
    EXPECT_EQ(got[0].rectangle().lower_left, c.want_ll);
    EXPECT_EQ(got[0].rectangle().upper_right, c.want_ur);
    EXPECT_EQ(got[0].rectangle().aabb, (AABB{c.want_ll, c.want_ur}));
  }
}

TEST(ShapeOffset, paths_and_degenerate_polygons_give_nothing) {
  // A path gives nothing for every delta, zero included. A two-vertex polygon has no area, so it
  // gives nothing even when left unchanged.
  Path path = Path::make({{0, 0}, {10, 0}}, 2, EndStyle::Butt);
  for (int32_t d : {-5, 0, 5}) EXPECT_TRUE(offset_shape(Shape(path), d).empty()) << d;
  EXPECT_TRUE(offset_shape(Shape(Polygon::make({{0, 0}, {5, 5}})), 3).empty());
  EXPECT_TRUE(offset_shape(Shape(Polygon::make({{0, 0}, {5, 5}})), 0).empty());
}

TEST(ShapeOffset, zero_delta_rebuilds_the_polygon_from_its_vertices) {
  VList cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  // At zero delta the vertex list comes back exactly, in its clockwise order, without being
  // re-oriented.
  auto got = offset_shape(Shape(Polygon::make(cw)), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].polygon().vertices(), cw);
}

TEST(ShapeOffset, shrinking_through_a_narrow_waist_splits_the_polygon) {
  // Two 20x20 squares joined by a 4-unit-wide neck.
  VList dumbbell = {{0, 0},   {20, 0},  {20, 8},  {30, 8},  {30, 0},  {50, 0},
                    {50, 20}, {30, 20}, {30, 12}, {20, 12}, {20, 20}, {0, 20}};
  // Each side of the 4-wide neck moves 3, and 3 + 3 > 4, so the neck disappears. Each 20×20 lobe
  // shrinks to 14×14. The two pieces may come in either order, hence the either-or check.
  auto got = offset_polygon_shape(dumbbell, -3);
  ASSERT_EQ(got.size(), 2u);
  for (const VList& v : got)
    EXPECT_TRUE(same_ring(v, square(3, 3, 17, 17)) || same_ring(v, square(33, 3, 47, 17))) << test::ring_text(v);
}

// The float offset and its rings rounded one by one, as the rounding rule
// alone gives them.
struct Rounded {
  // The offset's float rings as offset_polygon returns them, before any rounding.
  test::FloatRings floats;
  // The same rings, each rounded on its own by round_from_centroid, in the same order as floats.
  test::IntRings rings;
  // Every ring simple with area and turning as its float ring, none crossing.
  bool sound = true;
};

Rounded rounded_as_is(const VList& polygon, int32_t delta) {
  Rounded r;
  // sound stays true only while each rounded ring keeps the sign of its float ring's area.
  // Crossings between rings are checked afterwards, for the whole set.
  for (const PolygonF64& p : offset_polygon(Polygon::make(polygon), delta)) {
    r.floats.push_back(p.vertices());
    r.rings.push_back(round_from_centroid(p.vertices()));
    r.sound = r.sound && (signed_area(r.rings.back()) > 0) == (signed_area(p.vertices()) > 0);
  }
  r.sound = r.sound && test::sound_rings(r.rings);
  return r;
}

// Copies each result's vertices into an IntRings entry, reporting any shape that is not a polygon.
test::IntRings rings_of(const std::vector<Shape>& shapes) {
  test::IntRings out;
  for (const Shape& s : shapes) {
    EXPECT_TRUE(s.is_polygon());
    out.emplace_back(s.polygon().vertices().begin(), s.polygon().vertices().end());
  }
  return out;
}

// A vertex moves less than a unit in each coordinate, and snap rounding in
// the union moves edges by less than one more.
constexpr double kRoundingMargin = 2.5;

TEST(ShapeOffset, rings_that_rounding_leaves_crossing_or_without_area_come_back_as_their_union) {
  struct Case {
    const char* name;
    VList input;
    int32_t delta;
    test::IntRings expected;
  };
  const std::vector<Case> cases = {
      {"thin triangle shrunk to a segment", {{2, 5}, {0, 0}, {4, 3}}, -1, {}},
      {"sliver turned over by the rounding",
       {{1, 5}, {10, 11}, {2, 0}, {17, 15}, {0, 6}},
       -1,
       {{{12, 11}, {12, 12}, {10, 9}}}},
      {"rounded vertex lands on an edge and leaves a tail",
       {{7, 0}, {0, 8}, {1, 3}, {1, 1}},
       -1,
       {{{2, 4}, {2, 1}, {5, 1}}}},
      {"grown corner rounded into a figure of eight",
       {{5, 1}, {7, 16}, {0, 2}, {5, 5}, {0, 1}},
       1,
       {{{-2, 0}, {6, 0}, {9, 22}}, {{-2, 0}, {-3, 0}, {-3, -1}}}},
      // Two pieces of a shrunk waist, each rounded away from its own middle:
      // one pokes a sliver into the other, which the snap-rounded union
      // closes to a point where they touch.
      {"pieces of a shrunk waist rounded across each other",
       {{14, 1}, {2, 20}, {0, 4}, {4, 10}, {2, 0}},
       -1,
       {{{5, 13}, {6, 14}, {2, 18}, {1, 8}}, {{5, 13}, {3, 1}, {13, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input itself must be a simple ring with area, so any fault can only come from offsetting
    // and rounding.
    ASSERT_TRUE(test::simple_with_area(c.input));
    const Rounded as_is = rounded_as_is(c.input, c.delta);
    // Guards the fixture: if plain rounding became sound, the case would no longer exercise the
    // union path.
    ASSERT_FALSE(as_is.sound) << "the fixture no longer shows the fault";
    const test::IntRings got = rings_of(offset_shape(Shape(Polygon::make(c.input)), c.delta));
    EXPECT_TRUE(test::sound_rings(got));
    // The mended rings must still cover the float offset, letting vertices and snapped edges stray
    // by up to kRoundingMargin.
    EXPECT_TRUE(test::covers_float_region(got, as_is.floats, kRoundingMargin));
    // The union lists separate pieces in no particular order.
    ASSERT_EQ(got.size(), c.expected.size());
    for (const std::vector<Vertex>& r : got)
      EXPECT_TRUE(std::any_of(c.expected.begin(), c.expected.end(), [&](const std::vector<Vertex>& want) {
        return same_ring(r, want);
      })) << test::ring_text(r);
  }
}

// Random polygons with slanted edges: thin quads, and stars with sharp points.
VList random_quad(std::mt19937_64& g) {
  // Widths down to 0.3 let the rounded quad become a sliver or collapse; the simple_with_area
  // check in the caller drops those.
  std::uniform_real_distribution<double> angle(0, 2 * kPi), length(2, 60), width(0.3, 12), skew(-0.5, 0.5);
  std::uniform_int_distribution<int> at(-50, 50);
  const double a = angle(g), l = length(g), w = width(g), k = skew(g);
  const int x0 = at(g), y0 = at(g);
  const double ux = std::cos(a), uy = std::sin(a);
  auto point = [&](double s, double t) {
    // s runs along the direction (ux, uy) and t along its perpendicular (−uy, ux). The skew adds
    // k·t along the direction, turning the rectangle into a parallelogram before lround snaps it
    // to the grid.
    return Vertex{static_cast<int32_t>(std::lround(x0 + s * ux - t * uy + k * t * ux)),
                  static_cast<int32_t>(std::lround(y0 + s * uy + t * ux + k * t * uy))};
  };
  return {point(0, 0), point(l, 0), point(l, w), point(0, w)};
}

VList random_star(std::mt19937_64& g) {
  std::uniform_int_distribution<int> points(3, 9), at(-40, 40);
  std::uniform_real_distribution<double> outer(5, 40), ratio(0.1, 0.8), phase(0, 2 * kPi);
  const int n = points(g);
  const double r_out = outer(g), r_in = r_out * ratio(g), p = phase(g);
  const int cx = at(g), cy = at(g);
  VList v;
  for (int i = 0; i < 2 * n; ++i) {
    // Outer and inner radii alternate every π/n radians, so the 2n vertices form n points.
    const double r = i % 2 ? r_in : r_out, a = p + kPi * i / n;
    v.push_back({static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                 static_cast<int32_t>(std::lround(cy + r * std::sin(a)))});
  }
  return v;
}

TEST(ShapeOffset, random_slanted_polygons_keep_sound_roundings_and_mend_the_others) {
  int kept = 0, mended = 0;
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    // Each seed seeds its own generator, so a failing seed from the trace can be rerun alone.
    std::mt19937_64 g(seed);
    const VList polygon = seed % 2 ? random_star(g) : random_quad(g);
    // Only simple counter-clockwise inputs with area are offset.
    if (!test::simple_with_area(polygon) || signed_area(polygon) < 0) continue;
    // Drawn from −8..7; nonnegative values are then raised by one, so delta covers −8..−1 and 1..8
    // and is never zero. For example, 0 becomes 1 and 7 becomes 8.
    int32_t delta = std::uniform_int_distribution<int32_t>(-8, 7)(g);
    if (delta >= 0) ++delta;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " delta " << delta << ": " << test::ring_text(polygon));
    const Rounded as_is = rounded_as_is(polygon, delta);
    const test::IntRings got = rings_of(offset_shape(Shape(Polygon::make(polygon)), delta));
    if (as_is.sound) {
      // Sound roundings are the rule's own result, ring for ring.
      ++kept;
      // When plain rounding is sound, the offset must return exactly those rings in that order,
      // not just an equal region.
      ASSERT_EQ(got, as_is.rings);
      continue;
    }
    ++mended;
    ASSERT_TRUE(test::sound_rings(got));
    ASSERT_TRUE(test::covers_float_region(got, as_is.floats, kRoundingMargin));
  }
  // Recorded so that a run's test report shows how often each branch was taken.
  RecordProperty("kept", kept);
  RecordProperty("mended", mended);
  // Both ways are taken often.
  EXPECT_GT(kept, 2000);
  EXPECT_GT(mended, 20);
}

TEST(RoundRings, offsets_of_axis_parallel_regions_on_the_grid_pass_the_full_check_they_skip) {
  int checked = 0;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 g(seed);
    // Boxes united into polygons with notches and holes, as layers keep them.
    Boundary b;
    std::uniform_int_distribution<int> at(-40, 40), side(1, 25), count(2, 12);
    for (int n = count(g); n > 0; --n) {
      const int x = at(g), y = at(g);
      b.push(Shape(Rectangle::make({x, y}, {x + side(g), y + side(g)})));
    }
    b.compact();
    int32_t delta = std::uniform_int_distribution<int32_t>(-6, 5)(g);
    if (delta >= 0) ++delta;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " delta " << delta);
    std::vector<std::vector<PolygonF64>> offsets;
    std::vector<std::vector<Vertex>> contours;
    for (const Shape& s : b.shapes) {
      const Polygon p = s.to_polygon();
      contours.emplace_back(p.vertices().begin(), p.vertices().end());
      // Both the per-shape offset and, below, the offset of all contours together are checked.
      offsets.push_back(offset_polygon(p, delta));
    }
    offsets.push_back(offset_region(contours, delta));
    for (const std::vector<PolygonF64>& rings : offsets) {
      const RoundedRings rounded = round_rings(rings);
      for (const PolygonF64& p : rings)
        for (const Vector2& v : p.vertices()) ASSERT_TRUE(v.x == std::floor(v.x) && v.y == std::floor(v.y));
      ASSERT_TRUE(rounded.sound);
      // Runs the full soundness check on the float rings and their rounding, even though
      // round_rings already reported them sound.
      ASSERT_TRUE(rounded_rings_sound(rings, rounded.rings));
      // Only non-empty results count toward the 1000 required.
      checked += rings.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(PolygonOffset, zero_delta_keeps_orientation_and_type_without_pieces) {
  VList cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  auto same = offset_polygon(Polygon::make(cw), 0);
  ASSERT_EQ(same.size(), 1u);
  // Zero delta returns the input converted to floats, in its clockwise order, still typed convex.
  EXPECT_EQ(same[0].vertices(), test::to_f(cw));
  EXPECT_TRUE(same[0].polygon_type().is_convex());

  VList l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  auto concave = offset_polygon(Polygon::make(l), 0);
  ASSERT_EQ(concave.size(), 1u);
  EXPECT_TRUE(concave[0].polygon_type().is_concave());
  // A concave ring is reported as concave, but no pieces are computed for it.
  EXPECT_TRUE(concave[0].polygon_type().pieces.empty());

  auto grown = offset_polygon(Polygon::make(cw), 1);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(same_ring(grown[0].vertices(), test::to_f(square(-1, -1, 11, 11))))
      << test::ring_text(grown[0].vertices());
  // A two-vertex polygon gives nothing, even at zero delta.
  EXPECT_TRUE(offset_polygon(Polygon::make({{0, 0}, {1, 0}}), 0).empty());
}

TEST(FloatOffset, square_grows_sharp_and_shrinks_away) {
  PolygonF64 sq = test::square_f(0, 0, 10, 10);
  auto grown = offset_f64(sq, 1.0);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(same_ring(grown[0].vertices(), Points{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}))
      << test::ring_text(grown[0].vertices());
  // Shrinking a 10×10 square by 6 would invert it, so nothing is returned. A segment, or a NaN
  // delta, also gives nothing.
  EXPECT_TRUE(offset_f64(sq, -6.0).empty());
  EXPECT_TRUE(offset_f64(PolygonF64::make({{0, 0}, {5, 5}}), 3.0).empty());
  EXPECT_TRUE(offset_f64(sq, std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST(FloatOffset, only_corners_sharper_than_pi_over_32_are_cut) {
  // Apex angles atan(0.1) = 0.0997 (kept) and atan(0.09) = 0.0898 (cut) radians.
  auto kept = offset_f64(PolygonF64::make({{0, 0}, {100, 0}, {100, 10}}), 1.0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].vertices().size(), 3u) << test::ring_text(kept[0].vertices());
  auto cut = offset_f64(PolygonF64::make({{0, 0}, {100, 0}, {100, 9}}), 1.0);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].vertices().size(), 4u) << test::ring_text(cut[0].vertices());
}

double segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  // Projects p onto ab, clamps the parameter to [0, 1] so the foot stays on the segment, and
  // measures to that foot.
  double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TEST(FloatOffset, round_joins_turn_by_at_most_the_arc_step) {
  PolygonF64 tri = PolygonF64::make({{0, 0}, {40, 0}, {10, 30}});
  // The steps range from finer than π/16 up to 1 radian, coarser than some of the triangle's
  // corner turns.
  for (double step : {kPi / 16.0, 0.05, 0.3, 1.0}) {
    for (double delta : {2.0, 25.0}) {
      auto got = offset_round_f64(tri, delta, step);
      ASSERT_EQ(got.size(), 1u);
      const Points& v = got[0].vertices();
      ASSERT_GE(v.size(), 3u);
      EXPECT_GT(signed_area(v), 0.0);
      size_t n = v.size();
      double total_turn = 0.0;
      for (size_t i = 0; i < n; ++i) {
        Vector2 a = v[i], b = v[(i + 1) % n], c = v[(i + 2) % n];
        // The signed turn from edge ab to edge bc, as atan2 of their cross and dot products; it is
        // positive for a left turn.
        double turn = std::atan2((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x),
                                 (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
        EXPECT_LE(turn, step + 1e-6) << "step " << step << " delta " << delta << " at " << i;
        total_turn += turn;
      }
      // A simple counter-clockwise ring turns by exactly 2π in total, which rules out any backward
      // turn hiding among the small ones.
      EXPECT_NEAR(total_turn, 2.0 * kPi, 1e-6);
      // ... and not needlessly finer: at least half the step on average.
      EXPECT_LE(static_cast<double>(n), 6.0 + 2.0 * kPi / (0.5 * step)) << "step " << step << " delta " << delta;
      // Every vertex lies on an offset edge or on an arc around a corner:
      // exactly delta from the triangle, to the 2^-16 snapping.
      for (const Vector2& p : v) {
        double d = std::numeric_limits<double>::infinity();
        const Points& t = tri.vertices();
        for (size_t k = 0; k < 3; ++k) d = std::min(d, segment_distance(p, t[k], t[(k + 1) % 3]));
        // The tolerance 1e-4 allows for vertices being snapped to the 2^-16 ≈ 1.5e-5 grid.
        EXPECT_NEAR(d, delta, 1e-4) << "step " << step << " delta " << delta;
      }
    }
  }
}

TEST(FloatOffset, round_joins_with_a_step_that_is_not_a_positive_number_still_finish) {
  PolygonF64 sq = test::square_f(0, 0, 10, 10);
  // Zero, negative and NaN steps must still give one ring whose vertex count stays between 100 and
  // 20000.
  for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    auto got = offset_round_f64(sq, 1.0, step);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(got[0].vertices().size(), 100u);
    EXPECT_LT(got[0].vertices().size(), 20000u);
  }
}

TEST(RoundFromCentroid, rounds_each_coordinate_away_from_the_vertex_mean) {
  // Worked example: the vertex mean is (4.95, 5.025). So 0.5 floors to 0, 9.5 and 9.7 ceil to 10,
  // and 0.2 floors to 0.
  EXPECT_EQ(round_from_centroid({{0.5, 0.5}, {9.5, 0.2}, {9.7, 9.9}, {0.1, 9.5}}),
            (VList{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  // The mean is (0, 0.83), so ±1.5 round outward to ±2, 2.5 rounds up to 3, and y = 0 stays 0.
  EXPECT_EQ(round_from_centroid({{1.5, 0}, {-1.5, 0}, {0, 2.5}}), (VList{{2, 0}, {-2, 0}, {0, 3}}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values beyond the int32 range saturate at its limits, and a NaN coordinate becomes 0.
  EXPECT_EQ(round_from_centroid({{1e12, 0}, {-1e12, 0}, {nan, 1}}),
            (VList{{2147483647, 0}, {-2147483647 - 1, 0}, {0, 1}}));
}

TEST(RingsOffset, holes_move_against_their_outer_ring) {
  // A 100 × 100 block with a 40 × 40 hole; 30 wide all round.
  std::vector<PolygonF64> block = {test::square_f(0, 0, 100, 100),
                                   PolygonF64::make({{30, 30}, {30, 70}, {70, 70}, {70, 30}})};
  // Growing by 5 makes the outer ring 110×110, while the clockwise hole shrinks to 30×30 and keeps
  // its negative area.
  std::vector<PolygonF64> grown = offset_rings_f64(block, 5);
  ASSERT_EQ(grown.size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(grown[0].vertices()), 110.0 * 110);
  EXPECT_DOUBLE_EQ(signed_area(grown[1].vertices()), -30.0 * 30);
  // Shrinking by 10 makes the outer ring 80×80, and the hole widens to 60×60.
  std::vector<PolygonF64> shrunk = offset_rings_f64(block, -10);
  ASSERT_EQ(shrunk.size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(shrunk[0].vertices()), 80.0 * 80);
  EXPECT_DOUBLE_EQ(signed_area(shrunk[1].vertices()), -60.0 * 60);
  // Shrinking by half the band width or more leaves nothing.
  EXPECT_TRUE(offset_rings_f64(block, -15.5).empty());
  // Growing closes the hole.
  ASSERT_EQ(offset_rings_f64(block, 25).size(), 1u);
  // An empty input and a NaN delta both give nothing.
  EXPECT_TRUE(offset_rings_f64({}, 5).empty());
  EXPECT_TRUE(offset_rings_f64(block, std::numeric_limits<double>::quiet_NaN()).empty());
}

// Results as the offsetter's integers (they lie on its 2^-16 grid).
ClipperLib::Paths scaled(const std::vector<PolygonF64>& rings) {
  ClipperLib::Paths out;
  for (const PolygonF64& r : rings) {
    ClipperLib::Path p;
    // Scales by 65536 so that winding_at and near_an_edge work on the offsetter's own integer
    // grid.
    for (const Vector2& v : r.vertices()) p.emplace_back(std::llround(v.x * 65536.0), std::llround(v.y * 65536.0));
    out.push_back(std::move(p));
  }
  return out;
}

double total_area(const std::vector<PolygonF64>& rings) {
  double a = 0.0;
  for (const PolygonF64& r : rings) a += signed_area(r.vertices());
  return a;
}

size_t outer_count(const std::vector<PolygonF64>& rings) {
  return static_cast<size_t>(
      std::count_if(rings.begin(), rings.end(), [](const PolygonF64& r) { return signed_area(r.vertices()) > 0.0; }));
}

// Two offset results cover the same region: the same area, and the same
// answer at each sample point (in DBU) that lies clear of both outlines.
void expect_same_region(const std::vector<PolygonF64>& got, const std::vector<PolygonF64>& want,
                        const std::vector<Vector2>& samples, const std::string& what) {
  // A relative tolerance of 1e-6, never tighter than 1e-6 in absolute terms for small areas.
  EXPECT_NEAR(total_area(got), total_area(want), 1e-6 * std::max(1.0, std::fabs(total_area(want)))) << what;
  const ClipperLib::Paths g = scaled(got), w = scaled(want);
  // Points within 1e-3 DBU of either outline are skipped, since the two results may place an edge
  // a grid step apart.
  constexpr double kClear = 1e-3 * 65536.0;
  int differ = 0;
  for (const Vector2& s : samples) {
    const double x = s.x * 65536.0, y = s.y * 65536.0;
    if (test::near_an_edge(g, x, y, kClear) || test::near_an_edge(w, x, y, kClear)) continue;
    // Only inside versus outside is compared, not the winding count, so overlapping pieces with
    // winding 2 still match a single covering.
    if ((test::winding_at(g, x, y) != 0) != (test::winding_at(w, x, y) != 0)) ++differ;
  }
  EXPECT_EQ(differ, 0) << what;
}

std::vector<Vector2> grid_samples(double x0, double y0, double x1, double y1, double step) {
  std::vector<Vector2> out;
  // The offsets step/3 and step/7 keep samples off the integer lines that the edges lie on. With
  // step 0.5 from −10, rows start at y ≈ −9.83 and columns at x ≈ −9.93.
  for (double y = y0 + step / 3; y < y1; y += step)
    for (double x = x0 + step / 7; x < x1; x += step) out.push_back({x, y});
  return out;
}

std::vector<Vector2> float_points(const VList& v) {
  return test::to_f(v);
}

double shape_area(const std::vector<Shape>& shapes) {
  double a = 0.0;
  // Reads each result as a polygon; offset_shape is expected to return only polygons for these
  // inputs.
  for (const Shape& s : shapes)
    a += signed_area(std::vector<Vertex>(s.polygon().vertices().begin(), s.polygon().vertices().end()));
  return a;
}

TEST(ZeroWidthOffset, slits_hairs_and_cut_lines_offset_as_the_region_they_bound) {
  struct Case {
    const char* name;
    VList contour;
    std::vector<VList> region;  // the same region without the zero-width stretch
    int32_t delta;
    double area;  // of the offset region where it is exact in integers, else NaN
    size_t pieces;
  };
  const double inexact = std::numeric_limits<double>::quiet_NaN();
  VList hole = square(10, 10, 30, 30);
  std::reverse(hole.begin(), hole.end());
  const std::vector<VList> ring = {square(0, 0, 40, 40), hole};
  // The outer square is traced clockwise. It enters the 20×20 hole along a zero-width cut on y =
  // 30 from x = 0 to x = 10, and leaves along the same line.
  const VList cut_cw = {{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 30}, {0, 30}, {0, 40}, {40, 40}, {40, 0}};
  // Counter-clockwise outline whose cut runs along y = 10 from x = 0 to x = 10, traced in and back
  // out.
  const VList cut_ccw = {{0, 0},   {40, 0},  {40, 40}, {0, 40},  {0, 10}, {10, 10},
                         {10, 30}, {30, 30}, {30, 10}, {10, 10}, {0, 10}};
  // Worked areas: shrinking the ring by 2 leaves 36² − 24² = 720, and growing it by 3 gives 46² −
  // 14² = 1920. The lone hair bounds no region, so it has area 0 and no pieces.
  const std::vector<Case> cases = {
      {"cut line to a hole, clockwise, shrunk", cut_cw, ring, -2, 36.0 * 36 - 24.0 * 24, 1},
      {"cut line to a hole, counter-clockwise, shrunk", cut_ccw, ring, -2, 36.0 * 36 - 24.0 * 24, 1},
      {"cut line to a hole, grown", cut_cw, ring, 3, 46.0 * 46 - 14.0 * 14, 1},
      {"spike retracing the side of a notch",
       {{0, 0}, {40, 0}, {40, 40}, {24, 40}, {20, 20}, {18, 16}, {20, 20}, {16, 40}, {0, 40}},
       {{{0, 0}, {40, 0}, {40, 40}, {24, 40}, {20, 20}, {16, 40}, {0, 40}}},
       -6,
       inexact,
       2},
      {"spike whose tip returns past its root",
       {{48, 50},
        {34, 35},
        {33, 33},
        {36, 39},
        {34, 40},
        {27, 29},
        {28, 23},
        {44, 9},
        {33, 27},
        {42, 20},
        {52, 24},
        {52, 28}},
       {{{48, 50}, {34, 35}, {36, 39}, {34, 40}, {27, 29}, {28, 23}, {44, 9}, {33, 27}, {42, 20}, {52, 24}, {52, 28}}},
       -6,
       inexact,
       1},
      {"outward hair, grown",
       {{0, 0}, {40, 0}, {40, 40}, {20, 40}, {20, 50}, {20, 40}, {0, 40}},
       {square(0, 0, 40, 40)},
       3,
       46.0 * 46,
       1},
      {"inward spike, shrunk",
       {{0, 0}, {20, 0}, {20, 10}, {20, 0}, {40, 0}, {40, 40}, {0, 40}},
       {square(0, 0, 40, 40)},
       -3,
       34.0 * 34,
       1},
      {"a hair alone, grown", {{0, 0}, {10, 0}, {10, 10}, {10, 0}}, {}, 2, 0.0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Vector2> samples = grid_samples(-10, -10, 60, 60, 0.5);
    // The reference is the offset of the region drawn without its zero-width stretch.
    const std::vector<PolygonF64> want = offset_region(c.region, c.delta);
    const std::vector<PolygonF64> got = offset_polygon(Polygon::make(c.contour), c.delta);
    expect_same_region(got, want, samples, c.name);
    EXPECT_EQ(outer_count(got), c.pieces) << c.name;
    // The float offset with sharp joins, and the one with round joins at step 0.3, must each match
    // the region offset with the same join.
    expect_same_region(offset_f64(PolygonF64::make(float_points(c.contour)), c.delta), want, samples,
                       std::string(c.name) + " (float)");
    expect_same_region(offset_round_f64(PolygonF64::make(float_points(c.contour)), c.delta, 0.3),
                       offset_region_round(c.region, c.delta, 0.3), samples, std::string(c.name) + " (round)");
    // A shrunk region keeps its distance from the outline everywhere.
    if (c.delta < 0)
      for (const PolygonF64& p : got)
        for (const Vector2& v : p.vertices())
          for (const VList& r : c.region)
            for (size_t k = 0; k < r.size(); ++k) {
              const Vector2 a = test::to_f({r[k]})[0], b = test::to_f({r[(k + 1) % r.size()]})[0];
              // Every vertex of a shrunk result keeps at least |delta| from every region edge,
              // less 1e-4 for grid snapping.
              EXPECT_GE(segment_distance(v, a, b), -c.delta - 1e-4) << c.name << " at " << v.x << "," << v.y;
            }
    // Exact-area checks run only where the area is exact in integers.
    if (std::isnan(c.area)) continue;
    EXPECT_NEAR(total_area(got), c.area, 1e-9) << c.name;
    // EXPECT_EQ, not NEAR: the shape path and the boundary expand path must reach the exact
    // integer area.
    EXPECT_EQ(shape_area(offset_shape(Shape(Polygon::make(c.contour)), c.delta)), c.area) << c.name << " (shape)";
    Boundary b;
    b.push(Shape(Polygon::make(c.contour)));
    EXPECT_EQ(shape_area(b.expand(c.delta).shapes), c.area) << c.name << " (boundary)";
  }
}

// A simple polygon, star-shaped around (0, 0), counter-clockwise or not.
VList random_star(test::Lcg& rng) {
  // Between 6 and 15 vertices, with radii from 100 to 200.
  const size_t n = 6 + rng.below(10);
  VList out;
  for (size_t k = 0; k < n; ++k) {
    // Angles spread so that no gap reaches 120°: every edge passes at least
    // a quarter of the smallest radius from the centre.
    const double angle = 2.0 * kPi * (static_cast<double>(k) + 0.8 * static_cast<double>(rng.below(1000)) / 1000.0) /
                         static_cast<double>(n);
    const double r = 100.0 + static_cast<double>(rng.below(101));
    const Vertex v{static_cast<int32_t>(std::lround(r * std::cos(angle))),
                   static_cast<int32_t>(std::lround(r * std::sin(angle)))};
    // Drops a vertex that rounds onto the previous one, so the ring has no zero-length edge.
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  if (rng.below(2) == 0) std::reverse(out.begin(), out.end());
  return out;
}

TEST(ZeroWidthOffset, random_cut_lines_and_spikes_leave_the_region_offset_unchanged) {
  test::Lcg rng(2024);
  for (int round = 0; round < 300; ++round) {
    VList p = random_star(rng);
    const size_t at = rng.below(p.size());
    const Vertex root = p[at];
    VList inserted;
    if (round % 2 == 0) {
      // A square hole with a corner at the centre, joined by a cut line from
      // a vertex and lying away from it; turned against the outline.
      const int32_t s = 10 + static_cast<int32_t>(rng.below(15));
      // The square opens from the centre away from the root's side of each axis, which keeps the
      // hole clear of the root.
      const int32_t sx = root.x > 0 ? -s : s, sy = root.y > 0 ? -s : s;
      inserted = {{0, 0}, {sx, 0}, {sx, sy}, {0, sy}, {0, 0}};
      // Reversed so that the hole turns against the outline.
      if ((signed_area(p) > 0) == (signed_area(VList{{0, 0}, {sx, 0}, {sx, sy}, {0, sy}}) > 0))
        std::reverse(inserted.begin(), inserted.end());
    } else {
      // A spike out or in, back to its root.
      const auto r = [&] { return static_cast<int32_t>(rng.below(81)) - 40; };
      // The spike's tip lies within ±40 of its root in each coordinate.
      inserted = {{root.x + r(), root.y + r()}};
    }
    inserted.push_back(root);
    // The stretch is inserted after the root and ends back at the root, so the outline resumes
    // where the detour left it.
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(at) + 1, inserted.begin(), inserted.end());

    // An integer delta from −40 to 40, zero included, passed as a double.
    const double delta = static_cast<double>(rng.below(81)) - 40.0;
    const std::vector<PolygonF64> got = offset_f64(PolygonF64::make(test::to_f(p)), delta);
    // Both sides get the same contour with its stretch: the float offset of the single ring must
    // match offset_region's handling of it.
    const std::vector<PolygonF64> want = offset_region({p}, delta);
    std::vector<Vector2> samples;
    for (int k = 0; k < 400; ++k)
      samples.push_back({static_cast<double>(rng.below(600000)) / 1000.0 - 300.0,
                         static_cast<double>(rng.below(600000)) / 1000.0 - 300.0});
    expect_same_region(got, want, samples,
                       "round " + std::to_string(round) + ": " + test::ring_text(p) + " by " + std::to_string(delta));
    // Stops after the first failing round, whose trace already names its contour and delta.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vemra
