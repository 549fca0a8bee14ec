/*
 * Tests how Polygon::make classifies a vertex list as Convex or Concave, the box it keeps, and the
 * ear-clipping triangulation that fills a concave polygon's pieces with triangles.
 * Polygon::unclassified keeps the vertices and box but skips classification. Expected triangle
 * lists pin down the exact order in which ears are cut. Standard error is captured because a
 * failed triangulation reports there yet keeps the triangles it already found. Exact 128-bit areas
 * check that every triangle is counter-clockwise and that the triangles add up to the input's
 * area.
 */
#include "geo/polygon.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "geo/printers.hpp"

namespace vemra {
namespace {

using VList = std::vector<Vertex>;
using Kind = PolygonType::Kind;

// Captured stderr is compared to this text byte for byte, so the trailing newline is part of the
// expectation.
constexpr char kFailureLine[] = "triangulation failed: no ear found. polygon might be self-intersecting.\n";

// Twice the signed area (positive for counter-clockwise), exact.
__int128 twice_area(const VList& v) {
  // Each term is a cross product of two 32-bit coordinates; widening to __int128 before
  // multiplying keeps the sum exact where int64 could overflow. Example: the counter-clockwise
  // unit square (0,0),(1,0),(1,1),(0,1) gives 0 + 1 + 1 + 0 = 2.
  __int128 s = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& p = v[i];
    // The modulo pairs the last vertex with the first to close the ring; an empty list skips the
    // loop and yields 0.
    const Vertex& q = v[(i + 1) % v.size()];
    s += __int128{p.x} * q.y - __int128{q.x} * p.y;
  }
  return s;
}

// Runs the triangulation and returns what it wrote to standard error.
std::string triangulate_capturing(const VList& v, std::vector<VList>& out) {
  // Capture has to begin before the call and GetCapturedStderr ends it, so this order keeps the
  // triangulation's messages out of the test log.
  testing::internal::CaptureStderr();
  out = triangulate_polygon(v);
  return testing::internal::GetCapturedStderr();
}

// Copies each piece's vertices in piece order so whole triangulations compare as plain nested
// vectors.
std::vector<VList> piece_lists(const Polygon& p) {
  std::vector<VList> out;
  for (const Polygon& piece : p.polygon_type().pieces) out.push_back(piece.vertices());
  return out;
}

// An L with its one reflex vertex at (1,1); the clockwise list is the same ring walked the other
// way from (0,0).
const VList kLShapeCcw = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
const VList kLShapeCw = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};

TEST(PolygonClassification, small_straight_and_one_signed_rings_are_convex) {
  struct Case {
    const char* name;
    VList vertices;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one vertex", {{5, 5}}},
      {"two equal vertices", {{1, 1}, {1, 1}}},
      {"three collinear", {{0, 0}, {1, 1}, {2, 2}}},
      {"clockwise triangle", {{0, 0}, {0, 5}, {5, 0}}},
      {"square counter-clockwise", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"square clockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}},
      {"four collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"all points equal", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
      {"square with collinear and repeated points", {{0, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"closing point repeated", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const Polygon p = Polygon::make(c.vertices);
    // No message is expected, so none of these rings is sent to a triangulation that could fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(p.polygon_type().kind, Kind::Convex) << c.name;
    EXPECT_TRUE(p.polygon_type().pieces.empty()) << c.name;
    EXPECT_EQ(p.vertices(), c.vertices) << c.name;  // stored as given, orientation included
  }
}

TEST(PolygonClassification, a_sign_change_of_the_turn_makes_the_polygon_concave) {
  const VList cases[] = {
      kLShapeCcw,
      kLShapeCw,
      {{0, 0}, {2, 0}, {0, 2}, {2, 2}},                  // self-crossing
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},          // arrow notch
      {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}},  // notch after a repeated point
  };
  for (const VList& v : cases) {
    const Polygon p = Polygon::make(v);
    // Streams the size because VList has no printer here; it is enough to tell the cases apart.
    EXPECT_EQ(p.polygon_type().kind, Kind::Concave) << v.size();
    EXPECT_FALSE(p.polygon_type().pieces.empty());
  }
}

TEST(PolygonClassification, rings_as_wide_as_the_coordinates_go_classify_exactly) {
  // Turns of differences near 2^32 overflow 64-bit products; near 2^31 they do not.
  constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  constexpr int32_t half = 1 << 30;
  struct Case {
    const char* name;
    VList vertices;
    Kind kind;
  };
  // Each pentagon turns the same way at all five corners; each notched ring has a middle vertex
  // below the top corners, so one turn changes sign.
  const Case cases[] = {
      // Big turns at the corners, a small one at the top.
      {"pentagon over the whole range", {{lo, lo}, {hi, lo}, {hi, hi - 1}, {0, hi}, {lo, hi - 1}}, Kind::Convex},
      {"notched over the whole range", {{lo, lo}, {hi, lo}, {hi, hi}, {0, 0}, {lo, hi}}, Kind::Concave},
      {"pentagon spanning 2^31 - 1",
       {{-half, -half}, {half - 1, -half}, {half - 1, half - 2}, {0, half - 1}, {-half, half - 2}},
       Kind::Convex},
      {"notched spanning 2^31 - 1",
       {{-half, -half}, {half - 1, -half}, {half - 1, half - 1}, {0, 0}, {-half, half - 1}},
       Kind::Concave},
  };
  for (const Case& c : cases) EXPECT_EQ(Polygon::make(c.vertices).polygon_type().kind, c.kind) << c.name;
}

TEST(PolygonBox, box_is_the_signed_extent_of_the_vertices_or_empty) {
  // A default-constructed Polygon and one made from no vertices both give the empty box; a single
  // vertex gives a zero-size box at that point.
  EXPECT_EQ(Polygon::make({}).aabb(), AABB::EMPTY);
  EXPECT_EQ(Polygon().aabb(), AABB::EMPTY);
  EXPECT_EQ(Polygon::make({{5, -3}}).aabb(), (AABB{{5, -3}, {5, -3}}));
  EXPECT_EQ(Polygon::make({{3, 9}, {-2, 4}, {7, -6}}).aabb(), (AABB{{-2, -6}, {7, 9}}));
  EXPECT_EQ(Polygon::make(kLShapeCw).aabb(), (AABB{{0, 0}, {2, 2}}));
}

TEST(PolygonClassification, an_unclassified_ring_holds_its_box_and_reports_nothing_until_made) {
  const VList cases[] = {
      {{1, 1}, {3, 2}, {0, 0}, {2, 2}, {3, 3}},  // crossing: its ear clipping fails
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},  // concave, simple
      {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}, {0, 1}},
  };
  for (const VList& v : cases) {
    SCOPED_TRACE(testing::PrintToString(v));
    testing::internal::CaptureStderr();
    // Unlike make, no message is expected even for the crossing ring, so no triangulation has run
    // yet.
    const Polygon held = Polygon::unclassified(v);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(held.polygon_type().kind, Kind::Unclassified);
    EXPECT_TRUE(held.polygon_type().pieces.empty());
    EXPECT_EQ(held.vertices(), v);
    const Polygon made = Polygon::make(v);
    EXPECT_EQ(held.aabb(), made.aabb());
    // Classifying the held vertices later must give exactly what classifying at once gives.
    EXPECT_EQ(Polygon::make_from(held.vertices()), made);
  }
}

TEST(EarClipping, counter_clockwise_l_shape_skips_the_ear_with_a_vertex_on_its_side) {
  const Polygon p = Polygon::make(kLShapeCcw);
  ASSERT_EQ(p.polygon_type().kind, Kind::Concave);
  const std::vector<VList> expected = {
      {{0, 0}, {2, 0}, {2, 1}}, {{0, 0}, {2, 1}, {1, 1}}, {{0, 2}, {0, 0}, {1, 1}}, {{1, 1}, {1, 2}, {0, 2}}};
  EXPECT_EQ(piece_lists(p), expected);
  for (const Polygon& piece : p.polygon_type().pieces) {
    EXPECT_EQ(piece.polygon_type().kind, Kind::Convex);
    // Each triangle piece is a Polygon in its own right, with a Convex kind and its own box.
    EXPECT_EQ(piece.aabb(), aabb_of(piece.vertices()));
  }
}

TEST(EarClipping, clockwise_l_shape_is_clipped_counter_clockwise_but_stored_clockwise) {
  const Polygon p = Polygon::make(kLShapeCw);
  EXPECT_EQ(p.vertices(), kLShapeCw);
  const std::vector<VList> expected = {
      {{0, 0}, {2, 0}, {2, 1}}, {{0, 0}, {2, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 2}}, {{1, 2}, {0, 2}, {0, 0}}};
  EXPECT_EQ(piece_lists(p), expected);
  // The clockwise input still yields counter-clockwise triangles, shown by positive exact areas.
  for (const VList& t : expected) EXPECT_GT(twice_area(t), 0);
}

TEST(EarClipping, special_inputs_give_the_documented_triangles_and_stderr) {
  struct Case {
    const char* name;
    VList vertices;
    std::vector<VList> triangles;
    std::string stderr_text;
  };
  // Cases include degenerate triangles: the repeated-point and closing-point cases end with a
  // zero-area triangle such as (0,0),(0,2),(0,0) rather than an error.
  const Case cases[] = {
      {"fewer than three", {{0, 0}, {1, 1}}, {}, ""},
      {"clockwise triangle comes back reversed", {{0, 0}, {0, 5}, {5, 0}}, {{{5, 0}, {0, 5}, {0, 0}}}, ""},
      {"self-crossing quadrilateral",
       {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
       {{{2, 2}, {0, 0}, {2, 0}}, {{2, 0}, {0, 2}, {2, 2}}},
       ""},
      {"four collinear points", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}, kFailureLine},
      {"one ear, then only collinear points left",
       {{1, 1}, {3, 2}, {0, 0}, {2, 2}, {3, 3}},
       {{{0, 0}, {3, 2}, {1, 1}}},
       kFailureLine},
      {"points repeated at once are passed over when no ear is left",
       {{0, 0}, {0, 0}, {2, 0}, {2, 0}, {0, 10}, {0, 6}, {-4, 6}},
       {{{2, 0}, {0, 10}, {0, 6}}, {{2, 0}, {0, 6}, {-4, 6}}, {{2, 0}, {-4, 6}, {0, 0}}, {{0, 0}, {2, 0}, {2, 0}}},
       ""},
      {"closing point repeated",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
       {{{0, 0}, {2, 0}, {2, 2}}, {{0, 0}, {2, 2}, {0, 2}}, {{0, 0}, {0, 2}, {0, 0}}},
       ""},
  };
  for (const Case& c : cases) {
    std::vector<VList> out;
    EXPECT_EQ(triangulate_capturing(c.vertices, out), c.stderr_text) << c.name;
    EXPECT_EQ(out, c.triangles) << c.name;
  }
}

TEST(EarClipping, concave_polygon_with_failed_triangulation_keeps_the_pieces_found_before) {
  const VList v = {{1, 1}, {3, 2}, {0, 0}, {2, 2}, {3, 3}};
  testing::internal::CaptureStderr();
  // Classification still reports Concave and keeps the single triangle found before the ear search
  // failed.
  const Polygon p = Polygon::make(v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kFailureLine);
  EXPECT_EQ(p.polygon_type().kind, Kind::Concave);
  EXPECT_EQ(piece_lists(p), (std::vector<VList>{{{0, 0}, {3, 2}, {1, 1}}}));
  EXPECT_EQ(p.vertices(), v);
}

TEST(EarClipping, simple_polygons_split_into_n_minus_2_ccw_triangles_covering_the_area) {
  const VList cases[] = {
      kLShapeCcw,
      kLShapeCw,
      {{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}},                                  // U
      {{0, 0}, {9, 0}, {9, 3}, {7, 3}, {7, 1}, {5, 1}, {5, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},  // comb
      {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}},                                                      // deep notch
      {{3, 0}, {4, 2}, {6, 2}, {5, 3}, {6, 5}, {3, 4}, {0, 5}, {1, 3}, {0, 2}, {2, 2}},                  // star
  };
  for (const VList& v : cases) {
    std::vector<VList> out;
    EXPECT_EQ(triangulate_capturing(v, out), "");
    ASSERT_EQ(out.size(), v.size() - 2);
    __int128 sum = 0;
    for (const VList& t : out) {
      ASSERT_EQ(t.size(), 3u);
      EXPECT_GT(twice_area(t), 0);
      sum += twice_area(t);
    }
    const __int128 whole = twice_area(v);
    // The absolute value is needed because a clockwise ring has negative area while the triangles
    // are counter-clockwise. For the counter-clockwise L the four triangles give 2 + 1 + 2 + 1 =
    // 6, twice its area of 3.
    EXPECT_TRUE(sum == (whole < 0 ? -whole : whole));
  }
}

TEST(EarClipping, l_shape_spanning_the_whole_coordinate_range_clips_like_the_small_one) {
  // Coordinate differences of almost 2^32 overflow 64-bit products; the tests must stay exact.
  constexpr int32_t lo = std::numeric_limits<int32_t>::min();
  constexpr int32_t step = std::numeric_limits<int32_t>::max();
  // Maps coordinate k to lo + k·(2^31 − 1) in int64 before narrowing: 0, 1 and 2 become −2^31, −1
  // and 2^31 − 2, all inside int32. The map is a translation plus a positive scale, so orientation
  // and every turn sign match the small L.
  auto scale = [&](const VList& v) {
    VList out;
    for (const Vertex& p : v) {
      out.push_back({static_cast<int32_t>(int64_t{lo} + int64_t{p.x} * step),
                     static_cast<int32_t>(int64_t{lo} + int64_t{p.y} * step)});
    }
    return out;
  };
  const Polygon big = Polygon::make(scale(kLShapeCcw));
  const Polygon small = Polygon::make(kLShapeCcw);
  ASSERT_EQ(big.polygon_type().kind, Kind::Concave);
  std::vector<VList> expected;
  for (const VList& t : piece_lists(small)) expected.push_back(scale(t));
  EXPECT_EQ(piece_lists(big), expected);
}

TEST(PolygonBatch, vertex_lists_become_classified_polygons_in_order) {
  // The empty middle list still yields a polygon, so output stays aligned with input by index.
  const std::vector<Polygon> out = polygons_from_vertex_lists({kLShapeCcw, {}, {{1, 1}, {2, 2}, {3, 1}}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], Polygon::make(kLShapeCcw));
  EXPECT_EQ(out[1].aabb(), AABB::EMPTY);
  EXPECT_EQ(out[2].aabb(), (AABB{{1, 1}, {3, 2}}));
  EXPECT_EQ(out[2].polygon_type().kind, Kind::Convex);
}

}  // namespace
}  // namespace vemra
