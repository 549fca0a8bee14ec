/*
 * Tests Boundary::expand and Boundary::expand_round, which grow or shrink every non-path member by
 * delta, unite the grown members that meet and carry paths over, and also tests
 * Boundary::distance. The helpers build boundaries from rectangles and polygons and read each
 * non-path member back as an integer ring. They also split a compacted result into its outer and
 * hole rings by the sign of the area. The randomized tests build a reference here from per-member
 * offsets, the rounding rule and compaction alone: where that reference is sound, expand must
 * equal it; where it is not, expand's result must still be sound and cover the float offsets.
 * Standard error is captured to check which failed triangulations get reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/offset.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"
#include "geo/sound_rings.hpp"

namespace vemra {
namespace {

using test::ring_text;
using test::same_ring;
using test::signed_area;
using test::square;

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

// Members are pushed in the given order and left uncompacted, so the tests can index them as
// written.
Boundary boundary_of(std::vector<Shape> shapes) {
  Boundary b;
  for (Shape& s : shapes) b.push(std::move(s));
  return b;
}

// Reads s.polygon(), so it is only meant for members that hold a polygon; outline handles
// rectangles.
std::vector<Vertex> ring(const Shape& s) {
  const VertexList& v = s.polygon().vertices();
  return std::vector<Vertex>(v.begin(), v.end());
}

// The outline of a rectangle or polygon member.
std::vector<Vertex> outline(const Shape& s) {
  // Rectangles become test::square rings, so comparisons do not depend on how a rectangle member
  // stores its corners.
  if (const Rectangle* r = s.as_rectangle())
    return square(r->lower_left.x, r->lower_left.y, r->upper_right.x, r->upper_right.y);
  return ring(s);
}

// Paths are skipped, so the ring count equals the number of non-path members, in b.shapes order.
test::IntRings outlines(const Boundary& b) {
  test::IntRings out;
  for (const Shape& s : b.shapes)
    if (!s.is_path()) out.push_back(outline(s));
  return out;
}

// The frame (0,0)-(100,100) around the hole (10,10)-(90,90), as compaction
// leaves it: an outer polygon and a clockwise hole polygon.
Boundary frame() {
  // The four bars overlap at the corners; compaction unites them into one region with a hole.
  Boundary b = boundary_of({rect(0, 0, 100, 10), rect(0, 90, 100, 100), rect(0, 0, 10, 100), rect(90, 0, 100, 100)});
  b.compact();
  return b;
}

// The single counter-clockwise member and the single clockwise one.
struct OuterAndHole {
  // Each pointer stays null if no polygon member has that orientation; if several do, the last one
  // wins.
  const Shape* outer = nullptr;
  const Shape* hole = nullptr;
};

OuterAndHole split(const Boundary& b) {
  OuterAndHole r;
  for (const Shape& s : b.shapes) {
    // Rectangles and paths are skipped. A positive signed area marks the counter-clockwise outer
    // ring; zero or negative marks the hole.
    if (!s.is_polygon()) continue;
    (signed_area(ring(s)) > 0 ? r.outer : r.hole) = &s;
  }
  return r;
}

TEST(BoundaryExpand, zero_is_an_exact_copy_and_merges_nothing) {
  // The two rectangles overlap, so any uniting would have left a single member; delta 0 must keep
  // both.
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(5, 5, 15, 15)});
  Boundary e = b.expand(0);
  ASSERT_EQ(e.shapes.size(), 2u);
  EXPECT_EQ(e.shapes[0].aabb(), b.shapes[0].aabb());
  EXPECT_EQ(e.shapes[1].aabb(), b.shapes[1].aabb());
  EXPECT_EQ(e.aabb, b.aabb);
}

TEST(BoundaryExpand, shrinking_away_leaves_no_member_and_the_empty_box) {
  // Shrinking a 10-wide square by 5 on each side leaves zero width, so the member disappears and
  // the box is AABB::EMPTY rather than a stale one.
  Boundary e = boundary_of({rect(0, 0, 10, 10)}).expand(-5);
  EXPECT_TRUE(e.shapes.empty());
  EXPECT_EQ(e.aabb, AABB::EMPTY);
}

TEST(BoundaryExpand, grown_members_that_meet_are_united) {
  // The gap from x=10 to x=14 is 4, and growing by 2 closes it from both sides (12 and 12), so the
  // grown rectangles touch and become one polygon (-2,-2)-(26,12).
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(14, 0, 24, 10)});
  Boundary e = b.expand(2);
  ASSERT_EQ(e.shapes.size(), 1u);
  ASSERT_TRUE(e.shapes[0].is_polygon());
  EXPECT_TRUE(same_ring(ring(e.shapes[0]), square(-2, -2, 26, 12))) << ring_text(ring(e.shapes[0]));
  EXPECT_EQ(e.aabb, (AABB{{-2, -2}, {26, 12}}));
  // The input is not changed.
  EXPECT_EQ(b.shapes.size(), 2u);
}

TEST(BoundaryExpand, paths_are_carried_over_unchanged_by_both_forms) {
  Path path = Path::make({{0, 50}, {40, 50}}, 4, EndStyle::Butt);
  // The rectangle grows to (-3,-3)-(13,13). The box's upper corner comes from the path's own box,
  // which neither form moves.
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(path)});
  for (const Boundary& e : {b.expand(3), b.expand_round(3, M_PI / 16)}) {
    int paths = 0;
    for (const Shape& s : e.shapes) {
      if (!s.is_path()) continue;
      ++paths;
      EXPECT_EQ(s.path().vertices(), path.vertices());
      EXPECT_EQ(s.path().width(), 4);
    }
    EXPECT_EQ(paths, 1);
    EXPECT_EQ(e.aabb, (AABB{{-3, -3}, {42, 52}}));
  }
}

TEST(BoundaryExpandRound, a_grown_rectangle_comes_back_as_a_polygon_with_rounded_corners) {
  // At delta 2 the box is still exactly the rectangle grown by 2 on every side.
  Boundary small = boundary_of({rect(0, 0, 10, 10)}).expand_round(2, M_PI / 16);
  ASSERT_EQ(small.shapes.size(), 1u);
  EXPECT_TRUE(small.shapes[0].is_polygon());
  EXPECT_EQ(small.aabb, (AABB{{-2, -2}, {12, 12}}));

  // Large enough that rounding to whole DBU cannot square the corner again.
  Boundary e = boundary_of({rect(0, 0, 10, 10)}).expand_round(20, M_PI / 16);
  ASSERT_EQ(e.shapes.size(), 1u);
  ASSERT_TRUE(e.shapes[0].is_polygon());
  const std::vector<Vertex> v = ring(e.shapes[0]);
  EXPECT_GT(v.size(), 8u);
  EXPECT_EQ(e.aabb, (AABB{{-20, -20}, {30, 30}}));
  // A mitred corner would reach (-20, -20); the arc passes near (-15, -15).
  for (const Vertex& p : v) EXPECT_FALSE(p.x < -15 && p.y < -15) << ring_text(v);
  // A positive area means the rounded result comes back counter-clockwise, as an outer ring.
  EXPECT_GT(signed_area(v), 0.0);
}

TEST(BoundaryExpand, a_hole_shrinks_when_its_frame_grows_and_grows_when_it_shrinks) {
  struct Case {
    int32_t delta;
    AABB outer;
    AABB hole;
  };
  // The outer box moves out by delta and the hole box moves in by delta. For 5 the hole
  // (10,10)-(90,90) becomes (15,15)-(85,85); for -2 it becomes (8,8)-(92,92).
  const Case cases[] = {
      {5, {{-5, -5}, {105, 105}}, {{15, 15}, {85, 85}}},
      {-2, {{2, 2}, {98, 98}}, {{8, 8}, {92, 92}}},
  };
  for (bool round : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "delta " << c.delta << (round ? " round" : " mitred"));
      // frame() is built again for each case, so every case starts from the same compacted input.
      Boundary e = round ? frame().expand_round(c.delta, M_PI / 16) : frame().expand(c.delta);
      // Still exactly two members: the frame must neither split nor lose its hole.
      ASSERT_EQ(e.shapes.size(), 2u);
      OuterAndHole parts = split(e);
      ASSERT_NE(parts.outer, nullptr);
      ASSERT_NE(parts.hole, nullptr);
      EXPECT_EQ(parts.outer->aabb(), c.outer);
      EXPECT_EQ(parts.hole->aabb(), c.hole);
    }
  }
}

TEST(BoundaryExpand, a_lone_clockwise_member_is_the_solid_it_encloses) {
  // Listed clockwise. With no outer ring around it, the member counts as the solid it encloses, so
  // growing by 2 yields (-2,-2)-(12,12) rather than a smaller hole.
  std::vector<Vertex> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  Boundary e = boundary_of({Shape(Polygon::make(clockwise))}).expand(2);
  ASSERT_EQ(e.shapes.size(), 1u);
  EXPECT_TRUE(same_ring(ring(e.shapes[0]), square(-2, -2, 12, 12))) << ring_text(ring(e.shapes[0]));
}

// Each clockwise ring (a hole) lies within the box of a counter-clockwise one.
::testing::AssertionResult holes_have_outer_rings(const test::IntRings& rings) {
  // Starts from kEmptyAABB and folds in each vertex as a point box.
  auto box = [](const std::vector<Vertex>& r) {
    AABB b = kEmptyAABB;
    for (const Vertex& v : r) b = AABB::union_of(b, AABB{v, v});
    return b;
  };
  for (const std::vector<Vertex>& hole : rings) {
    if (signed_area(hole) > 0) continue;
    const AABB h = box(hole);
    bool held = false;
    for (const std::vector<Vertex>& r : rings) {
      const AABB o = box(r);
      // Box containment is only necessary, not sufficient, for a hole to lie inside an outer ring;
      // held accumulates over all rings.
      held = held || (signed_area(r) > 0 && o.min.x <= h.min.x && o.min.y <= h.min.y && h.max.x <= o.max.x &&
                      h.max.y <= o.max.y);
    }
    if (!held) return ::testing::AssertionFailure() << "lone clockwise ring " << ring_text(hole);
  }
  return ::testing::AssertionSuccess();
}

TEST(BoundaryExpand, a_lone_member_rounded_unsound_comes_back_as_its_union) {
  struct Case {
    const char* name;
    std::vector<Vertex> input;
    int32_t delta;
    test::IntRings expected;
  };
  // Each input is a single polygon whose own rounded offset is unsound. The expected rings are the
  // union that expand must return in its place; an empty list means the member vanishes.
  const Case cases[] = {
      {"grown corner rounded into a figure of eight",
       {{5, 1}, {7, 16}, {0, 2}, {5, 5}, {0, 1}},
       1,
       {{{-2, 0}, {6, 0}, {9, 22}}, {{-2, 0}, {-3, 0}, {-3, -1}}}},
      {"sliver turned over by the rounding",
       {{1, 5}, {10, 11}, {2, 0}, {17, 15}, {0, 6}},
       -1,
       {{{12, 11}, {12, 12}, {10, 9}}}},
      {"thin triangle shrunk to a segment", {{2, 5}, {0, 0}, {4, 3}}, -1, {}},
  };
  for (bool with_path : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (with_path ? ", beside a path" : ""));
      Boundary b = boundary_of({Shape(Polygon::make(c.input))});
      // A path is never united with anything, so the member stays alone.
      if (with_path) b.push(Shape(Path::make({{0, 0}, {10, 10}}, 2, EndStyle::Butt)));
      // expand must bring back each member as the listed union rings, in order.
      const Boundary e = b.expand(c.delta);
      test::IntRings got = outlines(e);
      ASSERT_EQ(got.size(), c.expected.size());
      AABB box = kEmptyAABB;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_TRUE(same_ring(got[k], c.expected[k])) << ring_text(got[k]);
        for (const Vertex& v : got[k]) box = AABB::union_of(box, AABB{v, v});
      }
      // b.shapes[1] is the path pushed above. It is carried over unchanged, so its box joins the
      // expected one.
      if (with_path) box = AABB::union_of(box, b.shapes[1].aabb());
      EXPECT_EQ(e.aabb, box);
    }
  }
}

// Each member's float offset (a rectangle's exactly), and the members
// brought back by the rounding rule alone, then compacted.
struct RawExpansion {
  // The unrounded offset rings, later used as the region that expand's mended results must cover.
  test::FloatRings floats;
  // The reference: rounded rings only, united by compaction, with no mending step.
  Boundary compacted;
};

RawExpansion expand_as_is(const Boundary& b, int32_t delta) {
  RawExpansion r;
  for (const Shape& s : b.shapes) {
    if (const Rectangle* rect = s.as_rectangle()) {
      // Rectangles go through offset_shape, whose integer result needs no rounding.
      for (const Shape& grown : offset_shape(s, delta)) r.compacted.push(grown);
      const auto& ll = rect->lower_left;
      const auto& ur = rect->upper_right;
      // A float ring is kept only while both sides stay positive, i.e. width > -2*delta. With
      // width 10 and delta -5, 10 > 10 fails and nothing is kept. int64_t keeps the doubled,
      // negated delta and the differences from overflowing.
      if (int64_t{ur.x} - ll.x > -2 * int64_t{delta} && int64_t{ur.y} - ll.y > -2 * int64_t{delta})
        r.floats.push_back(test::to_f(square(ll.x - delta, ll.y - delta, ur.x + delta, ur.y + delta)));
      continue;
    }
    // Each float ring is rounded by round_from_centroid and pushed as its own member, unsound or
    // not.
    for (const PolygonF64& p : offset_polygon(s.polygon(), delta)) {
      r.floats.push_back(p.vertices());
      r.compacted.push(Shape(Polygon::make(round_from_centroid(p.vertices()))));
    }
  }
  // Compaction then unites the rounded rings, the step expand performs after rounding.
  r.compacted.compact();
  return r;
}

std::vector<Vertex> random_slanted(std::mt19937_64& g, bool star) {
  std::uniform_int_distribution<int> at(-50, 50);
  // The centre lies in [-50,50] on both axes; every vertex is rounded to whole units, which can
  // make a ring degenerate or self-touching.
  const int cx = at(g), cy = at(g);
  std::vector<Vertex> v;
  if (star) {
    const int n = std::uniform_int_distribution<int>(3, 9)(g);
    const double r_out = std::uniform_real_distribution<double>(5, 40)(g);
    const double r_in = r_out * std::uniform_real_distribution<double>(0.1, 0.8)(g);
    const double phase = std::uniform_real_distribution<double>(0, 2 * M_PI)(g);
    for (int i = 0; i < 2 * n; ++i) {
      // Even i takes the outer radius and odd i the inner one, with 2n points spaced π/n apart.
      const double r = i % 2 ? r_in : r_out, a = phase + M_PI * i / n;
      v.push_back({static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                   static_cast<int32_t>(std::lround(cy + r * std::sin(a)))});
    }
    return v;
  }
  const double a = std::uniform_real_distribution<double>(0, 2 * M_PI)(g);
  const double l = std::uniform_real_distribution<double>(2, 60)(g),
               w = std::uniform_real_distribution<double>(0.3, 12)(g);
  const double ux = std::cos(a), uy = std::sin(a);
  // (s,t) are the coordinates along and across the direction (ux,uy), rotated into the plane to
  // give an l by w quad.
  for (auto [s, t] : {std::pair{0.0, 0.0}, {l, 0.0}, {l, w}, {0.0, w}})
    v.push_back({static_cast<int32_t>(std::lround(cx + s * ux - t * uy)),
                 static_cast<int32_t>(std::lround(cy + s * uy + t * ux))});
  return v;
}

// Two to six members: thin slanted quads, stars and rectangles.
Boundary random_members(std::mt19937_64& g) {
  Boundary b;
  const int n = std::uniform_int_distribution<int>(2, 6)(g);
  // Rejected polygons do not count toward n, so the loop draws again; rectangles, one draw in
  // three, are always accepted, so it ends.
  while (static_cast<int>(b.shapes.size()) < n) {
    const int kind = std::uniform_int_distribution<int>(0, 2)(g);
    if (kind == 0) {
      std::uniform_int_distribution<int> at(-50, 50), side(1, 30);
      const int x = at(g), y = at(g);
      b.push(rect(x, y, x + side(g), y + side(g)));
      continue;
    }
    std::vector<Vertex> v = random_slanted(g, kind == 2);
    // Only simple counter-clockwise rings with area are kept, so every input member is sound
    // before expanding.
    if (test::simple_with_area(v) && signed_area(v) > 0) b.push(Shape(Polygon::make(std::move(v))));
  }
  return b;
}

TEST(BoundaryExpand, random_slanted_members_keep_sound_roundings_and_mend_the_lone_others) {
  int kept = 0, mended = 0;
  for (uint64_t seed = 0; seed < 1500; ++seed) {
    std::mt19937_64 g(seed);
    const Boundary b = random_members(g);
    int32_t delta = std::uniform_int_distribution<int32_t>(-8, 7)(g);
    // The draw covers -8..7, and shifting the non-negative part up by one gives -8..-1 and 1..8,
    // never zero.
    if (delta >= 0) ++delta;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " delta " << delta);
    const RawExpansion as_is = expand_as_is(b, delta);
    const Boundary e = b.expand(delta);
    const test::IntRings got = outlines(e);
    const test::IntRings raw = outlines(as_is.compacted);
    // When the reference is sound and its holes lie inside outer rings, expand must reproduce it
    // member for member, with the same box.
    if (test::sound_rings(raw) && holes_have_outer_rings(raw)) {
      // Sound: the members and box of the rounding rule and compaction alone.
      ++kept;
      ASSERT_EQ(got, raw);
      ASSERT_EQ(e.aabb, as_is.compacted.aabb);
      continue;
    }
    ++mended;
    ASSERT_TRUE(test::sound_rings(got));
    ASSERT_TRUE(holes_have_outer_rings(got));
    // Otherwise the result is mended: it must be sound, hold its holes inside outer rings, and
    // cover the float offsets within 2.5 units.
    ASSERT_TRUE(test::covers_float_region(got, as_is.floats, 2.5));
    AABB box = kEmptyAABB;
    // The box must still be the union of the members' own boxes.
    for (const Shape& s : e.shapes) box = AABB::union_of(box, s.aabb());
    ASSERT_EQ(e.aabb, box);
  }
  RecordProperty("kept", kept);
  RecordProperty("mended", mended);
  // Both thresholds make sure the random sets exercise the kept branch and the mended branch
  // alike.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(mended, 20);
}

// What expanding wrote to standard error, with the result.
struct Expanded {
  Boundary result;
  std::string stderr_text;
};

Expanded expand_capturing(const Boundary& b, int32_t delta, bool round) {
  // googletest allows one stderr capture at a time, and each capture must be ended by
  // GetCapturedStderr before the next begins.
  testing::internal::CaptureStderr();
  Boundary e = round ? b.expand_round(delta, M_PI / 8) : b.expand(delta);
  return {std::move(e), testing::internal::GetCapturedStderr()};
}

// What making each polygon member again from its vertices writes to standard
// error; each must come out as the member it was made from.
std::string remade_capturing(const Boundary& e) {
  testing::internal::CaptureStderr();
  bool same = true;
  for (const Shape& s : e.shapes)
    if (const Polygon* p = s.as_polygon()) same = same && Polygon::make_from(p->vertices()) == *p;
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(same) << "a member is not classified as Polygon::make would classify it";
  return text;
}

// What making each member's own rounded offset rings writes to standard
// error: the rings an expansion starts from, before anything unites them.
std::string rounded_rings_capturing(const Boundary& b, int32_t delta, bool round) {
  testing::internal::CaptureStderr();
  for (const Shape& s : b.shapes) {
    if (!s.is_polygon()) continue;
    const std::vector<PolygonF64> grown =
        round ? offset_polygon_round(s.polygon(), delta, M_PI / 8) : offset_polygon(s.polygon(), delta);
    // The made polygons are discarded; only what making them writes to standard error matters.
    for (std::vector<Vertex>& r : round_rings(grown).rings) (void)Polygon::make(std::move(r));
  }
  return testing::internal::GetCapturedStderr();
}

TEST(BoundaryExpand, rounded_rings_united_or_mended_away_report_no_failed_triangulation) {
  struct Case {
    const char* name;
    test::IntRings members;
    int32_t delta;
    bool round;
    test::IntRings expected;  // in order, each ring from its first vertex
  };
  // Each case's member rings, when offset and rounded alone, fail ear clipping, yet the expected
  // results are the clean rings that uniting or mending leaves.
  const Case cases[] = {
      {"shrunk star rounded into a crossing ring, united with a quad shrunk flat beside it",
       {{{9, 8}, {5, 6}, {2, 9}, {3, 5}, {-1, 3}, {4, 3}, {4, -2}, {6, 2}, {10, 2}, {7, 4}},
        {{4, 5}, {-1, -3}, {1, -4}, {6, 4}}},
       -1,
       false,
       {{{6, 3}, {7, 6}, {4, 5}, {3, 4}, {5, 4}, {5, 2}}}},
      {"star shrunk with round joins into a ring running back along itself, mended alone",
       {{{3, 14}, {1, 8}, {-3, 4}, {3, 4}, {9, 4}, {5, 8}}},
       -2,
       true,
       {{{4, 8}, {2, 8}, {2, 6}, {4, 6}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boundary b;
    for (const std::vector<Vertex>& m : c.members) b.push(Shape(Polygon::make(m)));
    // Made as they are, the rounded rings fail their ear clipping.
    ASSERT_NE(rounded_rings_capturing(b, c.delta, c.round), "");
    const Expanded e = expand_capturing(b, c.delta, c.round);
    // expand must write nothing, even though the rings it starts from would each report a failure.
    EXPECT_EQ(e.stderr_text, "");
    // Compared in order and from each ring's first vertex, stricter than same_ring.
    ASSERT_EQ(outlines(e.result), c.expected);
    EXPECT_EQ(remade_capturing(e.result), "");
    AABB box = kEmptyAABB;
    for (const std::vector<Vertex>& r : c.expected)
      for (const Vertex& v : r) box = AABB::union_of(box, AABB{v, v});
    EXPECT_EQ(e.result.aabb, box);
  }
}

TEST(BoundaryExpand, random_slanted_members_report_failed_triangulations_only_of_members_kept) {
  int unsound = 0;
  for (uint64_t seed = 0; seed < 1500; ++seed) {
    std::mt19937_64 g(seed);
    Boundary b = random_members(g);
    // Every other set as layers keep it: united, holes as clockwise members.
    if (seed % 2 == 1) b.compact();
    int32_t delta = std::uniform_int_distribution<int32_t>(-8, 7)(g);
    if (delta >= 0) ++delta;
    for (bool round : {false, true}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " delta " << delta << (round ? " round" : " mitred"));
      // Counts sets whose own rounded rings would report failures, so the check below covers cases
      // that actually write to stderr.
      if (!rounded_rings_capturing(b, delta, round).empty()) ++unsound;
      const Expanded e = expand_capturing(b, delta, round);
      // Small sets are united without a memo of outlines: every member kept
      // was made, and reported, exactly once.
      ASSERT_EQ(e.stderr_text, remade_capturing(e.result));
    }
  }
  RecordProperty("unsound", unsound);
  EXPECT_GT(unsound, 10);  // sets whose own rounded rings fail their ear clipping
}

TEST(BoundaryExpand, random_regions_with_holes_come_back_sound_in_both_forms) {
  for (uint64_t seed = 0; seed < 250; ++seed) {
    std::mt19937_64 g(seed);
    Boundary b = random_members(g);
    // As layers keep them: united, holes as clockwise members.
    b.compact();
    int32_t delta = std::uniform_int_distribution<int32_t>(-8, 7)(g);
    if (delta >= 0) ++delta;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " delta " << delta);
    // The compacted outlines include clockwise holes; offset_region offsets them together as the
    // float reference.
    test::IntRings contours = outlines(b);
    test::FloatRings floats;
    for (const PolygonF64& p : offset_region(contours, delta)) floats.push_back(p.vertices());
    for (bool round : {false, true}) {
      SCOPED_TRACE(round ? "round" : "mitred");
      const test::IntRings got = outlines(round ? b.expand_round(delta, M_PI / 16) : b.expand(delta));
      ASSERT_TRUE(test::sound_rings(got));
      ASSERT_TRUE(holes_have_outer_rings(got));
      // Rounded joins keep within a unit of the mitred ones wherever a corner
      // is not sharp; sharp corners are where the margin is left out.
      if (!round) {
        ASSERT_TRUE(test::covers_float_region(got, floats, 2.5));
      }
    }
  }
}

TEST(BoundaryDistance, an_empty_side_is_the_far_result) {
  Boundary some = boundary_of({rect(0, 0, 10, 10)});
  // Both argument orders must give the same far result.
  for (const Proximity& p : {Boundary::distance(some, Boundary{}), Boundary::distance(Boundary{}, some)}) {
    ASSERT_TRUE(p.is_separated());
    EXPECT_EQ(p.distance, std::numeric_limits<double>::max());
    EXPECT_EQ(p.offset.x, std::numeric_limits<double>::max());
    // The distance and offset use the largest double, but axis_travel is positive infinity.
    EXPECT_TRUE(std::isinf(p.axis_travel.x) && p.axis_travel.x > 0);
  }
}

TEST(BoundaryDistance, an_overlapping_pair_decides_even_after_touching_pairs) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  // The first member touches a at x=10 and the third overlaps it; the overlap must decide even
  // though a touching pair comes first.
  Boundary touching_then_overlapping = boundary_of({rect(10, 0, 20, 10), rect(-50, 0, -40, 10), rect(5, 5, 15, 15)});
  EXPECT_TRUE(Boundary::distance(a, touching_then_overlapping).is_overlapping());
  Boundary touching_then_apart = boundary_of({rect(10, 0, 20, 10), rect(-50, 0, -40, 10)});
  // With no overlap, one touching pair outweighs the separated one.
  EXPECT_TRUE(Boundary::distance(a, touching_then_apart).is_touching());
}

TEST(BoundaryDistance, the_closest_pair_gives_the_offset_and_a_tie_goes_to_the_later_pair) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  // The gaps from a are 30 to the right (10 to 40), 20 to the left (-20 to 0) and 20 above (10 to
  // 30), so two pairs tie at 20.
  Boundary b = boundary_of({rect(40, 0, 50, 10), rect(-30, 0, -20, 10), rect(0, 30, 10, 40)});
  Proximity p = Boundary::distance(a, b);
  ASSERT_TRUE(p.is_separated());
  EXPECT_NEAR(p.distance, 20.0, 1e-6);
  // (-30,0)-(-20,10) and (0,30)-(10,40) are both 20 away: the later one wins.
  EXPECT_NEAR(p.offset.x, 0.0, 1e-6);
  EXPECT_NEAR(p.offset.y, 20.0, 1e-6);
  // Travels keep the nearest obstacle on each side.
  EXPECT_NEAR(p.travel_plus.x, 30.0, 1e-3);
  EXPECT_NEAR(p.travel_minus.x, -20.0, 1e-3);
  EXPECT_NEAR(p.travel_plus.y, 20.0, 1e-3);
}

}  // namespace
}  // namespace vemra
