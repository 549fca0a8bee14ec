/*
 * Checks the axis-aligned box AABB over int32 vertices. The tests cover its debug text and the
 * EMPTY sentinel with inverted extreme corners. They also check per-axis emptiness, union_of, and
 * grown, which moves each side by a 64-bit amount and clamps the result to int32. Last comes
 * transform, which maps a box through a Translate with one of eight orientations.
 */
#include "geo/aabb.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "geo/printers.hpp"
#include "geo/transform.hpp"
#include "geo/vertex.hpp"

namespace vemra {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(VertexAndBoxText, debug_texts_name_the_record_and_fields) {
  EXPECT_EQ(debug_text(Vertex{3, -4}), "Vertex { x: 3, y: -4 }");
  EXPECT_EQ(debug_text(AABB{{0, 0}, {1, 1}}), "AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 1, y: 1 } }");
  // EMPTY has its min at the int32 maximum and its max at the int32 minimum, so any real corner
  // replaces both in a union.
  EXPECT_EQ(debug_text(AABB::EMPTY),
            "AABB { min: Vertex { x: 2147483647, y: 2147483647 }, max: Vertex { x: -2147483648, y: -2147483648 } }");
}

TEST(BoxEmptiness, empty_box_has_extreme_corners_and_counts_as_empty_per_axis) {
  EXPECT_EQ(AABB::EMPTY.min, (Vertex{kMax, kMax}));
  EXPECT_EQ(AABB::EMPTY.max, (Vertex{kMin, kMin}));
  EXPECT_TRUE(AABB::EMPTY.is_empty());
  // A box is empty when max < min on either axis, while equal corners count as a one-point box.
  EXPECT_TRUE((AABB{{0, 0}, {-1, 5}}.is_empty()));
  EXPECT_TRUE((AABB{{0, 0}, {5, -1}}.is_empty()));
  EXPECT_FALSE((AABB{{0, 0}, {0, 0}}.is_empty()));  // a single point is a closed box
}

TEST(BoxUnion, takes_componentwise_extremes_and_empty_is_the_identity) {
  struct Case {
    AABB a, b, expected;
  };
  const AABB box{{-3, 2}, {4, 9}};
  // EMPTY is the identity because min(kMax, v) = v and max(kMin, v) = v. The last case reaches the
  // full int32 range without overflow.
  const Case cases[] = {
      {AABB::EMPTY, AABB::EMPTY, AABB::EMPTY},
      {AABB::EMPTY, box, box},
      {box, AABB::EMPTY, box},
      {box, AABB{{0, -5}, {10, 3}}, AABB{{-3, -5}, {10, 9}}},
      {AABB{{kMin, 0}, {0, 0}}, AABB{{0, 0}, {kMax, 1}}, AABB{{kMin, 0}, {kMax, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AABB::union_of(c.a, c.b), c.expected) << debug_text(c.a) << " + " << debug_text(c.b);
  }
}

TEST(BoxGrowth, each_side_moves_by_its_amount_and_saturates_for_every_amount) {
  struct Case {
    AABB box;
    int64_t left, down, right, up;
    AABB expected;
  };
  constexpr int64_t kBig = std::numeric_limits<int64_t>::max();
  constexpr int64_t kSmall = std::numeric_limits<int64_t>::min();
  const AABB box{{-5, 2}, {7, 9}};
  // Left and down subtract from min.x and min.y, and right and up add to max.x and max.y. In the
  // first case that gives -5-1=-6, 2-2=0, 7+3=10 and 9+4=13. Negative amounts shrink the box and
  // may invert it; the result is not normalised. The limit cases clamp to the int32 range even
  // where the plain sum would overflow int64, as with kMax - kSmall.
  const Case cases[] = {
      {box, 1, 2, 3, 4, AABB{{-6, 0}, {10, 13}}},
      {box, -1, -2, -3, -4, AABB{{-4, 4}, {4, 5}}},
      {box, int64_t{1} << 40, -(int64_t{1} << 40), 0, 0, AABB{{kMin, kMax}, {7, 9}}},
      {box, kBig, kBig, kBig, kBig, AABB{{kMin, kMin}, {kMax, kMax}}},
      {box, kSmall, kSmall, kSmall, kSmall, AABB{{kMax, kMax}, {kMin, kMin}}},
      {AABB{{kMax, kMax}, {kMin, kMin}}, kSmall, kBig, kBig, kSmall, AABB{{kMax, kMin}, {kMax, kMin}}},
      {AABB{{kMin, kMin}, {kMax, kMax}}, kBig - 1, kSmall + 1, kSmall + 1, kBig - 1, AABB{{kMin, kMax}, {kMin, kMax}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.box.grown(c.left, c.down, c.right, c.up), c.expected)
        << debug_text(c.box) << " by " << c.left << ", " << c.down << ", " << c.right << ", " << c.up;
  }
}

TEST(BoxTransform, boxes_empty_on_an_axis_come_back_unchanged) {
  // Boxes empty on either axis come back unchanged rather than having their sentinel corners
  // rotated and moved.
  const Translate far{100, -7, Orientation::R90};
  const AABB cases[] = {AABB::EMPTY, AABB{{0, 0}, {-1, 10}}, AABB{{0, 5}, {10, 4}}};
  for (const AABB& box : cases) EXPECT_EQ(AABB::transform(box, far), box) << debug_text(box);
}

TEST(BoxTransform, placed_box_is_the_box_of_its_mapped_corners) {
  struct Case {
    AABB box;
    Translate t;
    AABB expected;
  };
  const AABB b{{0, 0}, {10, 5}};
  // For R90, the corners of b map by (x, y) to (-y, x) into x -5..0 and y 0..10, then move by
  // (100, 0) to x 95..100. In the last case, MX90 swaps x and y, so (3, 3) stays put and then
  // moves to (0, 7).
  const Case cases[] = {
      {b, {100, 0, Orientation::R90}, {{95, 0}, {100, 10}}},
      {b, {0, 0, Orientation::R0}, b},
      {b, {1, 2, Orientation::R180}, {{-9, -3}, {1, 2}}},
      {b, {0, 0, Orientation::R270}, {{0, -10}, {5, 0}}},
      {b, {0, 0, Orientation::MX}, {{0, -5}, {10, 0}}},
      {b, {0, 0, Orientation::MX90}, {{0, 0}, {5, 10}}},
      {b, {0, 0, Orientation::MX180}, {{-10, 0}, {0, 5}}},
      {b, {0, 0, Orientation::MX270}, {{-5, -10}, {0, 0}}},
      {AABB{{3, 3}, {3, 3}}, {-3, 4, Orientation::MX90}, {{0, 7}, {0, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AABB::transform(c.box, c.t), c.expected) << name_of(c.t.orientation);
  }
}

}  // namespace
}  // namespace vemra
