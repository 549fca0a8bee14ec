/*
 * Tests Path, Rectangle and Shape: how far a path's box grows with its width and end style, the
 * quadrilateral each path segment becomes, conversion to integer and floating-point polygons, and
 * placement under a Translate. Most tests loop over a table of cases and stream the case name into
 * each expectation. Round end styles and Path-to-integer-polygon conversion are expected to stop,
 * and stop_message checks the exact text.
 */
#include "geo/shape.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "geo/printers.hpp"
#include "geo/transform.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

// The int32 limits probe where box growth saturates and where vertex mapping wraps around.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

using Kind = PolygonType::Kind;
using VList = std::vector<Vertex>;
using Points = std::vector<Vector2>;

// Counter-clockwise L with its reflex corner at (1, 1); the float conversion test and the
// mirroring test both reuse it.
const VList kLShape = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

using vemra::test::stop_message;

// Compares points in order within 1e-12; a size mismatch ends the helper before any indexing.
void expect_points_near(const Points& got, const Points& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-12) << what << " #" << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-12) << what << " #" << i;
  }
}

TEST(PathBox, vertex_box_grows_by_the_rounded_up_half_width) {
  struct Case {
    const char* name;
    VList vertices;
    int32_t width;
    EndStyle style;
    AABB expected;
  };
  const VList line = {{0, 0}, {10, 0}};
  // Worked numbers: width 3 has half-width 1.5, rounded up to 2, so (0,0)-(10,0) grows to
  // (-2,-2)-(12,2). Square style with width 10 grows by 5 times root two, about 7.07, rounded up
  // to 8. Width -4 gives an inverted box. At the limits, growth clamps at kMin and kMax.
  const Case cases[] = {
      {"no vertices", {}, 100, EndStyle::Square, AABB::EMPTY},
      {"odd width rounds up", line, 3, EndStyle::Butt, {{-2, -2}, {12, 2}}},
      {"round grows like butt", line, 3, EndStyle::Round, {{-2, -2}, {12, 2}}},
      {"square grows by half width times root two", line, 10, EndStyle::Square, {{-8, -8}, {18, 8}}},
      {"zero width", line, 0, EndStyle::Square, {{0, 0}, {10, 0}}},
      {"negative width shrinks", line, -4, EndStyle::Butt, {{2, 2}, {8, -2}}},
      {"growth saturates at the coordinate limits",
       {{kMax - 1, kMin + 1}},
       10,
       EndStyle::Butt,
       {{kMax - 6, kMin}, {kMax, kMin + 6}}},
      {"widest square path", {{0, 0}}, kMax, EndStyle::Square, {{-1518500250, -1518500250}, {1518500250, 1518500250}}},
  };
  // The accessors also have to return the inputs unchanged.
  for (const Case& c : cases) {
    const Path p = Path::make(c.vertices, c.width, c.style);
    EXPECT_EQ(p.aabb(), c.expected) << c.name;
    EXPECT_EQ(p.vertices(), c.vertices) << c.name;
    EXPECT_EQ(p.width(), c.width) << c.name;
    EXPECT_EQ(p.end_style(), c.style) << c.name;
  }
}

TEST(PathSegments, segment_quadrilaterals_follow_the_end_style) {
  struct Case {
    const char* name;
    EndStyle style;
    Vertex a, b;
    int32_t width;
    Points expected;
  };
  // Butt puts the corners at a and b, offset by half the width along the normal. For (0,0)-(3,4)
  // with width 10 the normal is (-4,3), giving (-4,3), (4,-3), (7,1), (-1,7). Square also moves
  // the ends outward by (3,4), so the first corner is (-7,-1). A zero-length segment gives an
  // axis-aligned square of side width for every style.
  const Case cases[] = {
      {"butt", EndStyle::Butt, {0, 0}, {10, 0}, 4, {{0, 2}, {0, -2}, {10, -2}, {10, 2}}},
      {"square", EndStyle::Square, {0, 0}, {10, 0}, 4, {{-2, 2}, {-2, -2}, {12, -2}, {12, 2}}},
      {"butt diagonal", EndStyle::Butt, {0, 0}, {3, 4}, 10, {{-4, 3}, {4, -3}, {7, 1}, {-1, 7}}},
      {"square diagonal", EndStyle::Square, {0, 0}, {3, 4}, 10, {{-7, -1}, {1, -7}, {10, 5}, {2, 11}}},
      {"odd width", EndStyle::Butt, {0, 0}, {0, 10}, 3, {{-1.5, 0}, {1.5, 0}, {1.5, 10}, {-1.5, 10}}},
      {"zero length butt", EndStyle::Butt, {5, 5}, {5, 5}, 4, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
      {"zero length square", EndStyle::Square, {5, 5}, {5, 5}, 4, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
      {"zero length round", EndStyle::Round, {5, 5}, {5, 5}, 4, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
  };
  for (const Case& c : cases) {
    const Path path = Path::make({c.a, c.b}, c.width, c.style);
    const PolygonF64 q = path.create_segment_polygon(c.a, c.b);
    expect_points_near(q.vertices(), c.expected, c.name);
    // The quadrilateral comes back unclassified and without a cached box.
    EXPECT_EQ(q.polygon_type().kind, Kind::Unclassified) << c.name;
    EXPECT_FALSE(q.aabb_cached()) << c.name;
    EXPECT_GT(signed_area(q.vertices()), 0) << c.name;  // counter-clockwise for a positive width
  }
}

TEST(PathSegments, segments_spanning_the_whole_range_are_computed_in_floating_point) {
  // The path has no vertices; the segment polygon takes only the width and style from it. The span
  // from kMin to kMax, 2^32 - 1, does not fit in int32, yet the expected doubles are exact.
  const Path path = Path::make({}, 2, EndStyle::Butt);
  const PolygonF64 q = path.create_segment_polygon({kMin, 0}, {kMax, 0});
  expect_points_near(q.vertices(), {{-2147483648.0, 1}, {-2147483648.0, -1}, {2147483647.0, -1}, {2147483647.0, 1}},
                     "full range");
}

TEST(PathSegments, round_segment_of_nonzero_length_stops_but_coincident_vertices_give_squares) {
  const Path round = Path::make({{0, 0}, {10, 0}}, 4, EndStyle::Round);
  EXPECT_EQ(stop_message([&] {
              round.create_segment_polygon({0, 0}, {10, 0});
            }),
            "not yet implemented: Round endstyle polygon generation not implemented yet");
  EXPECT_EQ(stop_message([&] { Shape(round).to_polygon_f64s(); }),
            "not yet implemented: Round endstyle polygon generation not implemented yet");

  // Three coincident vertices make two consecutive pairs, so the result is two squares of side 2
  // centred on (1,1), even for Round.
  const Shape dot = Path::make({{1, 1}, {1, 1}, {1, 1}}, 2, EndStyle::Round);
  const std::vector<PolygonF64> squares = dot.to_polygon_f64s();
  ASSERT_EQ(squares.size(), 2u);
  for (const PolygonF64& s : squares) expect_points_near(s.vertices(), {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, "dot");
}

TEST(PathSegments, one_quadrilateral_per_consecutive_pair_in_order) {
  // With fewer than two vertices there are no pairs, so there are no segments.
  EXPECT_TRUE(segment_polygons(Path::make({}, 2, EndStyle::Butt)).empty());
  EXPECT_TRUE(segment_polygons(Path::make({{3, 3}}, 2, EndStyle::Butt)).empty());
  const Path path = Path::make({{0, 0}, {10, 0}, {10, 10}}, 2, EndStyle::Butt);
  const std::vector<PolygonF64> segs = segment_polygons(path);
  ASSERT_EQ(segs.size(), 2u);
  expect_points_near(segs[0].vertices(), {{0, 1}, {0, -1}, {10, -1}, {10, 1}}, "first");
  // Going up, the normal is (-1,0), so the second quadrilateral starts at (9,0), just as the first
  // starts at a plus its normal (0,1).
  expect_points_near(segs[1].vertices(), {{9, 0}, {11, 0}, {11, 10}, {9, 10}}, "second");
  const std::vector<PolygonF64> via_shape = Shape(path).to_polygon_f64s();
  ASSERT_EQ(via_shape.size(), 2u);
  EXPECT_EQ(via_shape[1].vertices(), segs[1].vertices());
}

TEST(RectanglePolygon, corners_are_used_as_given_and_the_box_field_is_ignored) {
  // Corners stay as given, unsorted: the ring is lower_left, (upper_right.x, lower_left.y),
  // upper_right, (lower_left.x, upper_right.y). The polygon's box comes from those vertices, so
  // the overwritten aabb has no effect.
  Rectangle r = Rectangle::make({10, 5}, {0, 0});
  r.aabb = AABB{{-100, -100}, {-50, -50}};
  const Polygon p = r.to_polygon();
  EXPECT_EQ(p.vertices(), (VList{{10, 5}, {0, 5}, {0, 0}, {10, 0}}));
  EXPECT_EQ(p.polygon_type().kind, Kind::Convex);
  EXPECT_EQ(p.aabb(), (AABB{{0, 0}, {10, 5}}));
}

TEST(ShapeAccess, box_and_integer_polygon_per_variant) {
  const Shape rect = Rectangle::make({0, 0}, {4, 2});
  EXPECT_EQ(rect.aabb(), (AABB{{0, 0}, {4, 2}}));
  EXPECT_EQ(rect.to_polygon(), Polygon::make({{0, 0}, {4, 0}, {4, 2}, {0, 2}}));
  EXPECT_TRUE(rect.is_rectangle());

  const Polygon l = Polygon::make(kLShape);
  const Shape poly = l;
  EXPECT_EQ(poly.aabb(), l.aabb());
  EXPECT_EQ(poly.to_polygon(), l);  // pieces included

  const Shape path = Path::make({{0, 0}, {10, 0}}, 3, EndStyle::Butt);
  EXPECT_EQ(path.aabb(), (AABB{{-2, -2}, {12, 2}}));
  // This width-3 path is expected to stop with the unreachable message rather than yield an
  // integer polygon.
  EXPECT_EQ(stop_message([&] { path.to_polygon(); }),
            "internal error: entered unreachable code: Path has non-integer stroke vertices. Filter before calling");
}

TEST(ShapeFloatPolygons, polygons_keep_their_kind_but_concave_pieces_are_dropped) {
  struct Case {
    const char* name;
    Shape shape;
    Kind kind;
    Points points;
  };
  const Case cases[] = {
      {"concave polygon", Polygon::make(kLShape), Kind::Concave, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"convex polygon", Polygon::make({{0, 0}, {0, 3}, {3, 0}}), Kind::Convex, {{0, 0}, {0, 3}, {3, 0}}},
      {"rectangle", Rectangle::make({1, 2}, {5, 7}), Kind::Convex, {{1, 2}, {5, 2}, {5, 7}, {1, 7}}},
  };
  // Each shape becomes exactly one float polygon. It keeps its kind, loses any pieces and has no
  // cached box; the rectangle becomes four corners starting at lower-left.
  for (const Case& c : cases) {
    const std::vector<PolygonF64> out = c.shape.to_polygon_f64s();
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].polygon_type().kind, c.kind) << c.name;
    EXPECT_TRUE(out[0].polygon_type().pieces.empty()) << c.name;
    EXPECT_EQ(out[0].vertices(), c.points) << c.name;
    EXPECT_FALSE(out[0].aabb_cached()) << c.name;
  }
}

TEST(ShapePlacement, rectangles_stay_ascending_and_match_the_placed_box) {
  struct Case {
    Rectangle rect;
    Translate t;
    Vertex lower_left, upper_right;
  };
  // Traces: R90 sends (10,20) to (-20,10), so the sorted box is (-20,0)-(0,10). MX negates y.
  // MX270 sends (x,y) to (-y,-x) before the (10,10) offset: (1,2) goes to (8,9) and (4,8) goes to
  // (2,6).
  const Case cases[] = {
      {Rectangle::make({0, 0}, {10, 5}), {3, 4, Orientation::R0}, {3, 4}, {13, 9}},
      {Rectangle::make({0, 0}, {10, 20}), {0, 0, Orientation::R90}, {-20, 0}, {0, 10}},
      {Rectangle::make({1, 2}, {4, 8}), {0, 0, Orientation::MX}, {1, -8}, {4, -2}},
      {Rectangle::make({1, 2}, {4, 8}), {10, 10, Orientation::MX270}, {2, 6}, {8, 9}},
  };
  for (const Case& c : cases) {
    const Shape placed = Shape(c.rect).transform(c.t);
    ASSERT_TRUE(placed.is_rectangle());
    EXPECT_EQ(placed.rectangle().lower_left, c.lower_left) << name_of(c.t.orientation);
    EXPECT_EQ(placed.rectangle().upper_right, c.upper_right) << name_of(c.t.orientation);
    EXPECT_EQ(placed.aabb(), (AABB{c.lower_left, c.upper_right})) << name_of(c.t.orientation);
  }
  // Every orientation keeps ordered corners ordered and agrees with the box transform.
  const Rectangle r = Rectangle::make({-3, 2}, {7, 11});
  // Casts 0..7 to Orientation to try every orientation value.
  for (int o = 0; o < 8; ++o) {
    const Translate t{5, -6, static_cast<Orientation>(o)};
    const Shape placed = Shape(r).transform(t);
    EXPECT_EQ(placed.aabb(), AABB::transform(r.aabb, t)) << o;
    EXPECT_EQ(placed.rectangle().lower_left, placed.aabb().min) << o;
    EXPECT_EQ(placed.rectangle().upper_right, placed.aabb().max) << o;
  }
}

TEST(ShapePlacement, mirrored_polygon_keeps_vertex_order_and_is_reclassified) {
  const Shape l = Polygon::make(kLShape);
  // MX negates y and then adds 100 to x. Vertex order is kept, so the image ring is clockwise.
  const Shape placed = l.transform({100, 0, Orientation::MX});
  ASSERT_TRUE(placed.is_polygon());
  const VList mapped = {{100, 0}, {102, 0}, {102, -1}, {101, -1}, {101, -2}, {100, -2}};
  EXPECT_EQ(placed.polygon().vertices(), mapped);
  EXPECT_EQ(placed.aabb(), (AABB{{100, -2}, {102, 0}}));
  // The clockwise image is triangulated afresh: counter-clockwise pieces inside the new place.
  const PolygonType& type = placed.polygon().polygon_type();
  ASSERT_EQ(type.kind, Kind::Concave);
  ASSERT_EQ(type.pieces.size(), 4u);
  EXPECT_EQ(type.pieces[0].vertices(), (VList{{100, 0}, {100, -2}, {101, -2}}));
  for (const Polygon& piece : type.pieces) {
    Points pts;
    for (const Vertex& v : piece.vertices()) pts.push_back({double(v.x), double(v.y)});
    EXPECT_GT(signed_area(pts), 0);
  }
}

TEST(ShapePlacement, paths_are_mapped_and_their_box_recomputed_with_the_width) {
  const Shape path = Path::make({{0, 0}, {10, 0}}, 4, EndStyle::Square);
  // R90 sends (10,0) to (0,10); adding (1,1) gives (1,1) and (1,11).
  const Shape placed = path.transform({1, 1, Orientation::R90});
  ASSERT_TRUE(placed.is_path());
  EXPECT_EQ(placed.path().vertices(), (VList{{1, 1}, {1, 11}}));
  EXPECT_EQ(placed.path().width(), 4);
  EXPECT_EQ(placed.path().end_style(), EndStyle::Square);
  EXPECT_EQ(placed.aabb(), (AABB{{-2, -2}, {4, 14}}));  // ceil(2 * sqrt 2) = 3

  const Shape empty = Path::make({}, 4, EndStyle::Butt);
  // An empty path's box stays empty after placement.
  EXPECT_EQ(empty.transform({50, 50, Orientation::R180}).aabb(), AABB::EMPTY);
}

TEST(ShapePlacement, vertex_mapping_wraps_instead_of_saturating) {
  const Shape p = Polygon::make({{kMax, 0}, {kMax, 1}, {kMax - 1, 1}});
  // Adding 1 to kMax wraps to kMin, unlike the saturating growth of path boxes.
  const Shape placed = p.transform({1, 0, Orientation::R0});
  EXPECT_EQ(placed.polygon().vertices(), (VList{{kMin, 0}, {kMin, 1}, {kMax, 1}}));
}

}  // namespace
}  // namespace vemra
