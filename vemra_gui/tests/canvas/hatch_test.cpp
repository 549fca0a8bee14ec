/*
 * Tests hatch_segments and fade_colour. hatch_segments turns a fill style and a screen rectangle
 * into hatch line segments, using the screen position of the world origin and the zoom. The lines
 * lie every 250 DBU in world coordinates and are anchored to that origin, so clipping a rectangle
 * keeps the same world lines. fade_colour scales a colour and its alpha by a factor and rounds
 * halves up.
 */
#include "viewer/canvas/hatch.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "viewer/canvas/fade.hpp"

namespace vemra {
namespace {

// World (0,0)-(1000,1000) with the origin at screen (0,0) and zoom 1: the
// screen rectangle x 0..1000, y -1000..0.
constexpr ScreenRect kSquare{{0, -1000}, {1000, 0}};
// The screen position of world (0, 0).
constexpr ScreenPoint kOrigin{0, 0};

TEST(Hatch, horizontal_and_vertical_lines_lie_on_every_250_dbu_of_the_world) {
  auto h = hatch_segments(FillStyle::Horizontal, kSquare, kOrigin, 1.0);
  // The lines at world y 0, 250, 500, 750 and 1000 include both edges of the square.
  ASSERT_EQ(h.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // World y 1000, 750, 500, 250, 0 from top to bottom.
    EXPECT_EQ(h[i].a, (ScreenPoint{0, -1000.0f + 250.0f * i}));
    EXPECT_EQ(h[i].b, (ScreenPoint{1000, -1000.0f + 250.0f * i}));
  }
  auto v = hatch_segments(FillStyle::Vertical, kSquare, kOrigin, 1.0);
  ASSERT_EQ(v.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(v[i], (HatchSegment{{250.0f * i, -1000}, {250.0f * i, 0}}));
}

TEST(Hatch, diagonals_meet_corners_in_zero_length_segments_and_span_the_square_through_two_corners) {
  auto d = hatch_segments(FillStyle::Diagonal, kSquare, kOrigin, 1.0);
  // The diagonals are world x + y = 250 k for k 0..8, spanning 0..2000. The first and last lines
  // touch only a single corner.
  ASSERT_EQ(d.size(), 9u);  // k = 0..8
  EXPECT_EQ(d.front().a, d.front().b);
  EXPECT_EQ(d.front().a, (ScreenPoint{0, 0}));
  EXPECT_EQ(d.back().a, d.back().b);
  EXPECT_EQ(d.back().a, (ScreenPoint{1000, -1000}));
  // The middle line x + y = 1000 (world) runs from world (0,1000) to (1000,0).
  EXPECT_EQ(d[4], (HatchSegment{{0, -1000}, {1000, 0}}));
  // Screen y is negated world y, so a world line x + y = c is screen x − y = c at both of its
  // ends.
  for (const HatchSegment& s : d) EXPECT_FLOAT_EQ(s.a.x - s.a.y, s.b.x - s.b.y);

  auto b = hatch_segments(FillStyle::DiagonalBack, kSquare, kOrigin, 1.0);
  ASSERT_EQ(b.size(), 9u);
  // Back diagonals are world x − y = c, which becomes screen x + y = c.
  for (const HatchSegment& s : b) EXPECT_FLOAT_EQ(s.a.x + s.a.y, s.b.x + s.b.y);
}

TEST(Hatch, spacing_below_two_pixels_draws_none_and_fills_have_none) {
  // At zoom 0.008, the spacing is 250 × 0.008 = 2 px, which still draws. At zoom 0.0079 it is
  // 1.975 px, which draws nothing.
  EXPECT_FALSE(hatch_segments(FillStyle::Horizontal, kSquare, kOrigin, 0.008).empty());
  EXPECT_TRUE(hatch_segments(FillStyle::Horizontal, kSquare, kOrigin, 0.0079).empty());
  EXPECT_TRUE(hatch_segments(FillStyle::Solid, kSquare, kOrigin, 1.0).empty());
  EXPECT_TRUE(hatch_segments(FillStyle::NoFill, kSquare, kOrigin, 1.0).empty());
}

TEST(Hatch, a_huge_rectangle_clipped_to_the_canvas_yields_only_the_lines_crossing_it) {
  // 10^7 DBU square at zoom 1 around the canvas: unclipped that would be
  // 40000 lines per direction.
  const ScreenRect huge{{-5e6f, -5e6f}, {5e6f, 5e6f}};
  const ScreenRect canvas{{200, 0}, {900, 650}};
  const ScreenPoint offset{400, 300};
  // The huge rectangle covers the whole canvas, so the clipped area is the canvas itself.
  const ScreenRect area = intersect(huge, canvas);
  EXPECT_EQ(area, canvas);
  for (FillStyle f : {FillStyle::Horizontal, FillStyle::Vertical, FillStyle::Diagonal, FillStyle::DiagonalBack}) {
    auto lines = hatch_segments(f, area, offset, 1.0);
    // A 700 × 650 px area with a 250 px spacing holds only a few lines in each direction.
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LE(lines.size(), 6u);
    for (const HatchSegment& s : lines)
      for (ScreenPoint p : {s.a, s.b}) {
        EXPECT_TRUE(canvas.grown(0.01f).contains(p));
      }
  }
  // Same world lines as without clipping: every horizontal line is at
  // offset.y + 250 k.
  for (const HatchSegment& s : hatch_segments(FillStyle::Horizontal, area, offset, 1.0))
    EXPECT_FLOAT_EQ(std::fmod(s.a.y - offset.y + 1e6f, 250.0f), 0.0f);
  // A rectangle entirely off the canvas gets no lines.
  EXPECT_TRUE(hatch_segments(FillStyle::Vertical, intersect({{1000, 0}, {1200, 100}}, canvas), offset, 1.0).empty());
}

TEST(FadeColour, scales_in_linear_light_and_rounds_halves_up) {
  struct Case {
    Rgba in;
    float f;
    Rgba out;
  };
  const Case cases[] = {
      {{255, 0, 0, 255}, 0.3f, {149, 0, 0, 77}},  // alpha 76.5 -> 77
      {{255, 255, 255, 255}, 1.0f, {255, 255, 255, 255}},
      {{10, 200, 30, 255}, 0.0f, {0, 0, 0, 0}},
      {{255, 60, 60, 255}, 0.7f, {218, 50, 50, 178}},
  };
  // The case with factor 0 shows that alpha is scaled too, down to a fully transparent black.
  for (const Case& c : cases) {
    Rgba got = fade_colour(c.in, c.f);
    EXPECT_EQ(got, c.out) << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
  }
}

}  // namespace
}  // namespace vemra
