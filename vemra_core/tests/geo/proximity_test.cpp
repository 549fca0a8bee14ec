/*
 * Tests the convex proximity queries: convex_distance yields a Proximity that is overlapping,
 * touching or separated with an offset, a distance and a travel per axis; convex_intersects is the
 * yes-or-no test; and cast_axis slides the first shape along an axis until it meets the second. It
 * also tests the simplex helpers used by the distance search and combine, which folds per-piece
 * results into one. Each box pair is measured through every operand pairing of Rectangle, Polygon
 * and PolygonF64, so all overloads must agree. Travels are checked with expect_travel: a finite
 * contact must be passed by at most a small slack on the right side, and an infinite one must
 * match exactly.
 */
#include "geo/proximity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/printers.hpp"
#include "geo/shape.hpp"

namespace vemra {

// Declared in namespace vemra so that GoogleTest finds it by argument-dependent lookup when a
// Proximity comparison fails.
inline void PrintTo(const Proximity& p, std::ostream* os) {
  *os << debug_text(p);
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();

Rectangle rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

// One pair of axis-aligned boxes measured through every operand pairing that
// convex_distance accepts; all must agree.
struct Pairing {
  const char* name;
  std::function<Proximity(const Rectangle&, const Rectangle&)> distance;
};

// A function-local static, built once on first use; each pairing takes kSquare as the first
// operand and only changes the types the boxes are passed as.
const std::vector<Pairing>& pairings() {
  static const std::vector<Pairing> all = {
      {"rect/rect", [](const Rectangle& a, const Rectangle& b) { return convex_distance(a, b); }},
      {"rect/poly", [](const Rectangle& a, const Rectangle& b) { return convex_distance(a, b.to_polygon()); }},
      {"rect/f64",
       [](const Rectangle& a, const Rectangle& b) { return convex_distance(a, PolygonF64::from_rectangle(b)); }},
      {"poly/poly",
       [](const Rectangle& a, const Rectangle& b) { return convex_distance(a.to_polygon(), b.to_polygon()); }},
      {"poly/f64", [](const Rectangle& a,
                      const Rectangle& b) { return convex_distance(a.to_polygon(), PolygonF64::from_rectangle(b)); }},
      {"f64/f64",
       [](const Rectangle& a, const Rectangle& b) {
         return convex_distance(PolygonF64::from_rectangle(a), PolygonF64::from_rectangle(b));
       }},
  };
  return all;
}

// The intersection test through every pairing that convex_intersects accepts.
std::vector<bool> intersects_all_pairings(const Rectangle& a, const Rectangle& b) {
  const Polygon pa = a.to_polygon(), pb = b.to_polygon();
  const PolygonF64 fa = PolygonF64::from_rectangle(a), fb = PolygonF64::from_rectangle(b);
  // Five results, one per pairing; the rectangle/rectangle pairing is left out of this list.
  return {convex_intersects(a, pb), convex_intersects(a, fb), convex_intersects(pa, pb), convex_intersects(pa, fb),
          convex_intersects(fa, fb)};
}

// A travel expected just beyond the contact: |t| in (contact, contact + slack].
struct Travel {
  // Negative when the contact lies along the negative axis.
  double contact;  // signed; ±inf for none
  // How far past the contact the reported travel may go.
  double slack;
};

void expect_travel(double got, Travel expected, const std::string& what) {
  // No contact must be reported as exactly the expected infinity, sign included.
  if (std::isinf(expected.contact)) {
    EXPECT_EQ(got, expected.contact) << what;
    return;
  }
  // A finite travel must have the contact's sign and lie strictly beyond it: with contact −20 and
  // slack 0.0001, −20.00005 passes but −20 and −20.0002 fail.
  EXPECT_EQ(std::signbit(got), std::signbit(expected.contact)) << what << " got " << got;
  EXPECT_GT(std::fabs(got), std::fabs(expected.contact)) << what;
  EXPECT_LE(std::fabs(got), std::fabs(expected.contact) + expected.slack) << what;
}

const Rectangle kSquare = rect(0, 0, 10, 10);

TEST(ConvexDistance, separated_pairs_give_offset_distance_and_axis_travel_in_every_pairing) {
  struct Case {
    const char* name;
    Rectangle other;
    Vector2 offset;
    double distance;
    Travel x, y;
  };
  // Offsets point from the square to the other box: the left obstacle's right side is at x = −20,
  // 20 from the square's left side at 0, so the offset is (−20, 0). The diagonal box's corner
  // (20,20) faces the square's corner (10,10), giving √200. Neither axis slide reaches it, because
  // each keeps the square's extent on the other axis clear of the box.
  const Case cases[] = {
      // Sliding left meets the obstacle just past 20; sliding up never does.
      {"left obstacle", rect(-30, 3, -20, 40), {-20, 0}, 20, {-20, 0.0001}, {kInf, 0}},
      {"diagonal", rect(20, 20, 30, 30), {10, 10}, std::sqrt(200.0), {kInf, 0}, {kInf, 0}},
      {"below", rect(3, -80, 40, -70), {0, -70}, 70, {kInf, 0}, {-70, 0.0001}},
      {"right, same height", rect(15, 0, 25, 10), {5, 0}, 5, {5, 0.0001}, {kInf, 0}},
  };
  for (const Case& c : cases) {
    for (const Pairing& p : pairings()) {
      const std::string what = std::string(c.name) + " " + p.name;
      const Proximity r = p.distance(kSquare, c.other);
      ASSERT_TRUE(r.is_separated()) << what << " " << debug_text(r);
      EXPECT_NEAR(r.offset.x, c.offset.x, 1e-9) << what;
      EXPECT_NEAR(r.offset.y, c.offset.y, 1e-9) << what;
      EXPECT_NEAR(r.distance, c.distance, 1e-9) << what;
      expect_travel(r.axis_travel.x, c.x, what + " x");
      expect_travel(r.axis_travel.y, c.y, what + " y");
    }
  }
}

TEST(ConvexDistance, shared_edge_touches_and_inner_rectangle_overlaps_in_every_pairing) {
  for (const Pairing& p : pairings()) {
    // A shared corner counts as touching just as a shared edge does, not as overlap.
    EXPECT_EQ(p.distance(kSquare, rect(10, 0, 20, 10)), Proximity::touching()) << p.name;
    EXPECT_EQ(p.distance(kSquare, rect(10, 10, 20, 20)), Proximity::touching()) << p.name << " corner";
    EXPECT_EQ(p.distance(kSquare, rect(5, 2, 15, 8)), Proximity::overlapping()) << p.name;
  }
}

// When the first two Minkowski points lie on a line through the origin, the
// search direction vanishes; overlap must still be found.
TEST(ConvexIntersects, overlap_along_a_line_through_the_origin_is_found) {
  struct Case {
    const char* name;
    Rectangle other;
    bool overlap;
  };
  const Case cases[] = {
      {"same height, half overlap", rect(5, 0, 15, 10), true},
      {"same width, stacked overlap", rect(0, 5, 10, 15), true},
      {"identical", rect(0, 0, 10, 10), true},
      {"inside, sharing the bottom edge", rect(2, 0, 8, 5), true},
      {"same height, sharing an edge", rect(10, 0, 20, 10), false},
      {"same height, apart", rect(15, 0, 25, 10), false},
      {"same width, sharing an edge", rect(0, 10, 10, 20), false},
  };
  for (const Case& c : cases) {
    // Boxes that only share an edge must read as not overlapping in both the intersection test and
    // the distance result.
    for (bool got : intersects_all_pairings(kSquare, c.other)) EXPECT_EQ(got, c.overlap) << c.name;
    for (const Pairing& p : pairings()) {
      EXPECT_EQ(p.distance(kSquare, c.other).is_overlapping(), c.overlap) << c.name << " " << p.name;
    }
  }
}

TEST(ConvexIntersects, operands_without_vertices_act_as_the_origin_point) {
  const Polygon empty;
  // An empty Polygon behaves like the single point (0,0): a box around the origin intersects it,
  // and one entirely off it does not.
  EXPECT_TRUE(convex_intersects(rect(-5, -5, 5, 5), empty));
  EXPECT_FALSE(convex_intersects(rect(1, 1, 5, 5), empty));
  // The nearest point of [3,10]×[4,10] to the origin is its corner (3,4), so the distance is 5 and
  // the offset (−3,−4). The box's x range and its y range both leave out 0, so neither axis slide
  // meets the point.
  const Proximity p = convex_distance(rect(3, 4, 10, 10), empty);
  ASSERT_TRUE(p.is_separated());
  EXPECT_NEAR(p.distance, 5.0, 1e-9);
  EXPECT_NEAR(p.offset.x, -3.0, 1e-9);
  EXPECT_NEAR(p.offset.y, -4.0, 1e-9);
  EXPECT_EQ(p.axis_travel, (Vector2{-kInf, -kInf}));
  // With y from −2 to 10 the box spans y = 0, so sliding left by just over 3 meets the point,
  // while no vertical slide does.
  const Proximity q = convex_distance(rect(3, -2, 10, 10), empty);
  ASSERT_TRUE(q.is_separated());
  expect_travel(q.axis_travel.x, {-3, 0.0001}, "x");
  EXPECT_EQ(q.axis_travel.y, kInf);
}

// Doubling the step must not carry the first operand past an obstacle that is
// thinner than the step; the first contact along the way counts.
TEST(CastAxis, first_contact_is_found_even_behind_a_doubling_step) {
  struct Case {
    const char* name;
    Rectangle other;
    Travel x, y;
  };
  const Case cases[] = {
      // 64 misses it, 128 has passed it.
      {"obstacle between 64 and 128", rect(-80, 3, -70, 40), {-70, 0.0001}, {kInf, 0}},
      // One DBU wide; 20 halvings of [256, 512] leave a bracket of 2^-12.
      {"thin obstacle between 256 and 512", rect(-300, 3, -299, 40), {-299, 1.0 / 4096}, {kInf, 0}},
      {"thin obstacle above", rect(3, 300, 40, 301), {kInf, 0}, {290, 1.0 / 4096}},
      // The last stretch tried ends at 524288.
      {"within reach", rect(510010, 3, 510020, 40), {510000, 0.25}, {kInf, 0}},
      {"beyond reach", rect(530010, 3, 530020, 40), {kInf, 0}, {kInf, 0}},
  };
  for (const Case& c : cases) {
    for (const Pairing& p : pairings()) {
      const std::string what = std::string(c.name) + " " + p.name;
      const Proximity r = p.distance(kSquare, c.other);
      ASSERT_TRUE(r.is_separated()) << what;
      expect_travel(r.axis_travel.x, c.x, what + " x");
      expect_travel(r.axis_travel.y, c.y, what + " y");
    }
  }
}

TEST(CastAxis, sliding_away_or_past_never_meets) {
  // The triangle sits to the right, from x = 20 to 30, and its top is at y = 8.
  const PolygonF64 triangle = PolygonF64::make({{20, 0}, {30, 0}, {25, 8}});
  // Sliding away from the triangle, or upward past it, must report +∞.
  EXPECT_EQ(cast_axis(kSquare, triangle, {-1, 0}), kInf);
  EXPECT_EQ(cast_axis(kSquare, triangle, {0, 1}), kInf);
  // The gap from the square's right side at 10 to the triangle's left corner at 20 is 10.
  const double t = cast_axis(kSquare, triangle, {1, 0});
  EXPECT_GT(t, 10.0);
  EXPECT_LE(t, 10.0001);
}

// Random point sets (their hulls are what counts), from a single point to a
// few hundred, with integer and fractional coordinates, placed near each
// other so that casts meet, graze and miss.
TEST(CastAxis, walking_the_supports_gives_exactly_the_travel_of_projecting_every_vertex) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> size(1, 40), big(0, 9), kind(0, 2), dirs(0, 5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int met = 0, missed = 0;
  for (int round = 0; round < 3000; ++round) {
    // A tenth of the sets have 300 points. kind is drawn separately for each of its two checks, so
    // a point may be rounded and then replaced by a point on the circle.
    auto points = [&](double cx, double cy, double r) {
      const int n = big(rng) == 0 ? 300 : size(rng);
      std::vector<Vector2> v;
      for (int i = 0; i < n; ++i) {
        double x = cx + r * unit(rng), y = cy + r * unit(rng);
        if (kind(rng) == 0) x = std::round(x), y = std::round(y);
        if (kind(rng) == 1) {  // on a circle: many hull vertices, near ties
          const double t = 3.14159 * unit(rng);
          x = cx + r * std::cos(t), y = cy + r * std::sin(t);
        }
        v.push_back({x, y});
      }
      return PolygonF64::make(std::move(v));
    };
    const PolygonF64 a = points(0.0, 0.0, 10.0);
    // b's centre lies within 30 of a's on each axis, with radii 12 and 10, so some pairs are in
    // reach and some are not.
    const PolygonF64 b = points(30.0 * unit(rng), 30.0 * unit(rng), 12.0);
    const Vector2 axis[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {unit(rng), unit(rng)}, {3, 1}};
    const Vector2 dir = axis[dirs(rng)];
    const double fast = cast_axis(a, b, dir);
    const double plain = cast_axis_by_all_projections(a, b, dir);
    // Exact equality is required: the support walk must give the same double as projecting every
    // vertex, not merely a close one.
    ASSERT_EQ(fast, plain) << "round " << round;
    (std::isinf(fast) ? missed : met) += 1;
  }
  // Both counters must be large, so the random cases exercise both hits and misses.
  EXPECT_GT(met, 300);
  EXPECT_GT(missed, 300);
}

TEST(SimplexClosestPoint, reduces_to_the_feature_nearest_the_origin) {
  struct Case {
    const char* name;
    std::vector<Vector2> simplex;  // oldest first
    Vector2 closest;
    std::vector<Vector2> after;
  };
  // In the tie, the edge from (−4,3) to (0,6) runs along (4,3); the origin projects at t =
  // −((−4)·4 + 3·3)/25 = 0.28, giving (−4 + 1.12, 3 + 0.84) = (−2.88, 3.84), 4.8 away. The edge
  // through (4,3) is equally far, and the older vertex is kept.
  const Case cases[] = {
      {"one point", {{3, 4}}, {3, 4}, {{3, 4}}},
      {"edge interior", {{-5, 2}, {5, 2}}, {0, 2}, {{-5, 2}, {5, 2}}},
      {"beyond the older end", {{1, 1}, {3, 1}}, {1, 1}, {{1, 1}}},
      {"beyond the newest end", {{5, 1}, {3, 1}}, {3, 1}, {{3, 1}}},
      {"edge shorter than 1e-4", {{2, 2.00001}, {2, 2}}, {2, 2}, {{2, 2}}},
      // Both edges through the newest point are equally near: the oldest wins.
      {"triangle tie", {{-4, 3}, {4, 3}, {0, 6}}, {-2.88, 3.84}, {{-4, 3}, {0, 6}}},
      {"triangle, middle edge nearer", {{-4, 5}, {4, 3}, {0, 6}}, {2.88, 3.84}, {{4, 3}, {0, 6}}},
      {"triangle, vertex", {{-4, 9}, {4, 9}, {0, 6}}, {0, 6}, {{0, 6}}},
  };
  for (const Case& c : cases) {
    Simplex s;
    for (Vector2 p : c.simplex) s.push(p);
    // The seed direction is a dummy value; the call must overwrite it with the negated closest
    // point.
    Vector2 direction{7, 7};
    const Vector2 got = simplex_closest_point(s, direction);
    EXPECT_NEAR(got.x, c.closest.x, 1e-12) << c.name;
    EXPECT_NEAR(got.y, c.closest.y, 1e-12) << c.name;
    EXPECT_EQ(direction.x, -got.x) << c.name;
    EXPECT_EQ(direction.y, -got.y) << c.name;
    ASSERT_EQ(s.size(), c.after.size()) << c.name;
    // The simplex keeps only the vertices of the nearest feature, oldest first.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], c.after[i]) << c.name << " #" << i;
  }
}

TEST(SimplexContainsOrigin, keeps_the_edge_facing_the_origin_and_encloses_only_with_margin) {
  struct Case {
    const char* name;
    std::vector<Vector2> simplex;  // oldest first
    bool contains;
    std::vector<Vector2> after;
    Vector2 direction;
  };
  // Search directions are not normalised: for the segment of length 4 at y = 1, the expected
  // direction is (0, −16). An enclosing triangle leaves both the simplex and the direction
  // untouched.
  const Case cases[] = {
      {"segment", {{-2, 1}, {2, 1}}, false, {{-2, 1}, {2, 1}}, {0, -16}},
      {"enclosing triangle", {{-1, -1}, {1, -1}, {0, 1}}, true, {{-1, -1}, {1, -1}, {0, 1}}, {9, 9}},
      {"beyond the newer edge", {{3, 0}, {1, -1}, {1, 1}}, false, {{1, -1}, {1, 1}}, {-8, 0}},
      {"beyond the older edge", {{1, -1}, {3, 0}, {1, 1}}, false, {{1, -1}, {1, 1}}, {-8, 0}},
      // On an edge through the newest point is not enclosed.
      {"on the edge", {{2, 0}, {0, -1}, {0, 1}}, false, {{0, -1}, {0, 1}}, {-8, 0}},
  };
  for (const Case& c : cases) {
    Simplex s;
    for (Vector2 p : c.simplex) s.push(p);
    Vector2 direction{9, 9};
    EXPECT_EQ(simplex_contains_origin(s, direction), c.contains) << c.name;
    EXPECT_EQ(direction, c.direction) << c.name;
    ASSERT_EQ(s.size(), c.after.size()) << c.name;
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], c.after[i]) << c.name << " #" << i;
  }
}

// Distance is always the offset's length here, so each test case only needs to give an offset and
// the axis travels.
Proximity sep(Vector2 offset, Vector2 travel) {
  return Proximity::separated(offset, std::hypot(offset.x, offset.y), travel);
}

Proximity fold(const std::vector<Proximity>& pieces) {
  // Starting from far_result lets any real piece replace it; an empty list folds to far_result
  // itself.
  Proximity acc = Proximity::far_result();
  for (const Proximity& p : pieces) acc = combine(acc, p);
  return acc;
}

TEST(CombineProximity, overlapping_beats_touching_beats_the_nearest_separation) {
  const Proximity near_left = sep({-3, 0}, {-3.00001, kInf});
  const Proximity far_right = sep({40, 0}, {40.00001, kInf});
  EXPECT_EQ(fold({}), Proximity::far_result());
  // Precedence is fixed: any overlapping piece wins, then any touching piece, and only then the
  // nearest separation, whatever the order.
  EXPECT_EQ(fold({Proximity::overlapping(), Proximity::touching(), near_left}), Proximity::overlapping());
  EXPECT_EQ(fold({near_left, Proximity::touching(), far_right}), Proximity::touching());
  EXPECT_EQ(fold({Proximity::touching(), Proximity::overlapping()}), Proximity::overlapping());

  const Proximity r = fold({far_right, near_left});
  ASSERT_TRUE(r.is_separated());
  EXPECT_EQ(r.offset, (Vector2{-3, 0}));
  EXPECT_EQ(r.distance, 3.0);

  // Equal distances: the later piece gives the offset.
  const Proximity tie = fold({sep({0, 5}, {kInf, 5.0001}), sep({0, -5}, {kInf, -5.0001})});
  EXPECT_EQ(tie.offset, (Vector2{0, -5}));
}

// The nearest obstacle on each side is kept per axis, so that a piece on one
// side (even one never met) cannot hide a nearer piece on the other.
TEST(CombineProximity, travels_keep_the_nearest_obstacle_on_each_side) {
  struct Case {
    const char* name;
    std::vector<Proximity> pieces;
    Vector2 axis_travel, plus, minus;
  };
  // travel_plus holds the nearest positive travel on each axis and travel_minus the nearest
  // negative one, so axis_travel reads from whichever side is nearer; a NaN travel is passed over
  // in favour of the other piece's value.
  const Case cases[] = {
      {"nearest to the left, never met; a wall to the right",
       {sep({-2, 6}, {-kInf, kInf}), sep({7, 20}, {7.00001, kInf})},
       {-kInf, kInf},
       {7.00001, kInf},
       {-kInf, -kInf}},
      {"nearest to the right; a far wall to the left",
       {sep({-50, 0}, {-50.00001, kInf}), sep({3, 0}, {3.00001, kInf})},
       {3.00001, kInf},
       {3.00001, kInf},
       {-50.00001, -kInf}},
      {"two walls to the left: the nearer counts",
       {sep({-9, 1}, {-9.00001, kInf}), sep({-12, -30}, {-4.5, -30.00001})},
       {-4.5, kInf},
       {kInf, kInf},
       {-4.5, -30.00001}},
      {"unordered travel yields the other",
       {sep({2, 0}, {NAN, kInf}), sep({4, 0}, {4.00001, kInf})},
       {4.00001, kInf},
       {4.00001, kInf},
       {-kInf, -kInf}},
  };
  for (const Case& c : cases) {
    const Proximity r = fold(c.pieces);
    ASSERT_TRUE(r.is_separated()) << c.name;
    EXPECT_EQ(r.axis_travel, c.axis_travel) << c.name << " " << debug_text(r);
    EXPECT_EQ(r.travel_plus, c.plus) << c.name << " " << debug_text(r);
    EXPECT_EQ(r.travel_minus, c.minus) << c.name << " " << debug_text(r);
  }
}

TEST(ProximityValue, far_result_and_reversal) {
  const Proximity far = Proximity::far_result();
  // The far result uses the largest finite double for offset and distance but infinite travels.
  EXPECT_EQ(far.offset, (Vector2{kLargest, kLargest}));
  EXPECT_EQ(far.distance, kLargest);
  EXPECT_EQ(far.axis_travel, (Vector2{kInf, kInf}));
  EXPECT_EQ(far.travel_minus, (Vector2{-kInf, -kInf}));

  // Positive travels fill travel_plus and negative ones fill travel_minus; the slot for the other
  // sign stays infinite on that side.
  const Proximity p = sep({-3, 4}, {-3.5, 4.5});
  EXPECT_EQ(p.travel_plus, (Vector2{kInf, 4.5}));
  EXPECT_EQ(p.travel_minus, (Vector2{-3.5, -kInf}));
  // Reversal negates the offset and the travels and swaps which side each travel is stored on,
  // while keeping the distance; reversing twice gives back the original.
  const Proximity r = p.reversed();
  EXPECT_EQ(r.offset, (Vector2{3, -4}));
  EXPECT_EQ(r.distance, 5.0);
  EXPECT_EQ(r.axis_travel, (Vector2{3.5, -4.5}));
  EXPECT_EQ(r.travel_plus, (Vector2{3.5, kInf}));
  EXPECT_EQ(r.travel_minus, (Vector2{-kInf, -4.5}));
  EXPECT_EQ(r.reversed(), p);
  EXPECT_EQ(Proximity::touching().reversed(), Proximity::touching());

  // Straight below: no contact along x either way, which reads +∞ from both sides.
  const Proximity below = sep({0, -5}, {kInf, -5.0001});
  const Proximity above = below.reversed();
  EXPECT_EQ(above.axis_travel, (Vector2{kInf, 5.0001}));
  EXPECT_EQ(above.travel_minus, (Vector2{-kInf, -kInf}));
}

}  // namespace
}  // namespace vemra
