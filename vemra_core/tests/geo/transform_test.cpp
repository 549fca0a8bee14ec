/*
 * Tests the eight axis orientations and offset placements against a 2x2 matrix model kept in this
 * file, covering points, composition, names, corrupt values and 32-bit wrap-around. Orientations
 * are compared through their integer values, which index both kAll and kMatrix, so the enum order
 * checked in names_values_and_mirroring is what lets the matrix tests look up a composed result.
 */
#include "geo/transform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "errors/stop.hpp"
#include "geo/printers.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

using O = Orientation;
// Listed in enum value order; the mirrored four come last, which is what the `o >= 4` mirroring
// check relies on.
constexpr O kAll[] = {O::R0, O::R90, O::R180, O::R270, O::MX, O::MX90, O::MX180, O::MX270};

// Row-major 2x2 matrices of the eight orientations, written out independently
// of the implementation's tables: image of (x, y) = (m00 x + m01 y, m10 x + m11 y).
using Matrix = std::array<int, 4>;
constexpr Matrix kMatrix[] = {
    {1, 0, 0, 1},    // R0: (x, y)
    {0, -1, 1, 0},   // R90: (-y, x)
    {-1, 0, 0, -1},  // R180: (-x, -y)
    {0, 1, -1, 0},   // R270: (y, -x)
    {1, 0, 0, -1},   // MX: (x, -y)
    {0, 1, 1, 0},    // MX90: (y, x)
    {-1, 0, 0, 1},   // MX180: (-x, y)
    {0, -1, -1, 0},  // MX270: (-y, -x)
};

// Ordinary 2x2 product a·b: applying b first and then a is the same as applying a·b, which is the
// order compose is checked against.
Matrix multiply(const Matrix& a, const Matrix& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

using vemra::test::stop_message;

TEST(OrientationPoints, each_orientation_maps_a_point_by_its_table_row) {
  const Vertex expected[] = {{3, 4}, {-4, 3}, {-3, -4}, {4, -3}, {3, -4}, {4, 3}, {-3, 4}, {-4, -3}};
  for (int o = 0; o < 8; ++o) EXPECT_EQ(apply(kAll[o], Vertex{3, 4}), expected[o]) << name_of(kAll[o]);
}

TEST(OrientationPoints, negating_the_most_negative_coordinate_wraps) {
  // -kMin has no int32 value and wraps back to kMin, so R180 of (kMin, kMax) is (kMin, -kMax), and
  // R90 of (0, kMin) is (kMin, 0).
  EXPECT_EQ(apply(O::R180, Vertex{kMin, kMax}), (Vertex{kMin, -kMax}));
  EXPECT_EQ(apply(O::R90, Vertex{0, kMin}), (Vertex{kMin, 0}));
}

TEST(OrientationComposition, all_64_pairs_equal_the_matrix_product) {
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      const O got = compose(kAll[a], kAll[b]);
      // The enum value of the result picks its matrix row, so a wrong composition shows up as a
      // matrix mismatch naming both inputs.
      EXPECT_EQ(kMatrix[static_cast<int>(got)], multiply(kMatrix[a], kMatrix[b]))
          << name_of(kAll[a]) << " after " << name_of(kAll[b]) << " gave " << name_of(got);
      // Composition means: apply b first, then a.
      const Vertex p{7, -2};
      EXPECT_EQ(apply(got, p), apply(kAll[a], apply(kAll[b], p)));
    }
  }
}

TEST(OrientationComposition, named_examples_identity_and_mirror_involution) {
  struct Case {
    O a, b, expected;
  };
  // Worked case: R90·MX = {0,-1,1,0}·{1,0,0,-1} = {0,1,1,0}, the MX90 row; swapping the order
  // gives {0,-1,-1,0}, MX270.
  const Case cases[] = {
      {O::R90, O::R90, O::R180}, {O::MX, O::MX, O::R0},     {O::R90, O::R270, O::R0},
      {O::R90, O::MX, O::MX90},  {O::MX, O::R90, O::MX270},
  };
  for (const Case& c : cases) EXPECT_EQ(compose(c.a, c.b), c.expected) << name_of(c.a) << "," << name_of(c.b);
  for (O o : kAll) {
    EXPECT_EQ(compose(O::R0, o), o);
    EXPECT_EQ(compose(o, O::R0), o);
    if (is_mirrored(o)) {
      EXPECT_EQ(compose(o, o), O::R0) << name_of(o);
    }
  }
}

TEST(OrientationComposition, corrupted_orientation_value_stops) {
  // One past the last valid value; compose must stop with the fixed internal-error message
  // whichever argument carries it.
  const O corrupt = static_cast<O>(8);
  const std::string msg =
      "internal error: entered unreachable code: Orientation composition produced invalid basis vectors";
  EXPECT_EQ(stop_message([&] { compose(corrupt, O::R0); }), msg);
  EXPECT_EQ(stop_message([&] { compose(O::R90, corrupt); }), msg);
}

TEST(OrientationNames, names_values_and_mirroring) {
  const char* names[] = {"R0", "R90", "R180", "R270", "MX", "MX90", "MX180", "MX270"};
  for (int o = 0; o < 8; ++o) {
    EXPECT_EQ(static_cast<int>(kAll[o]), o);
    EXPECT_STREQ(name_of(kAll[o]), names[o]);
    EXPECT_EQ(is_mirrored(kAll[o]), o >= 4);
  }
}

TEST(PlacementComposition, parent_plus_child_rotates_the_child_offset_and_wraps) {
  struct Case {
    Translate parent, child, expected;
  };
  // The child offset is turned by the parent's orientation, then added with wrap-around: MX maps
  // (5, 7) to (5, -7), so the sum is (5, -7), and MX·R90 gives MX270.
  const Case cases[] = {
      {{10, 20, O::R90}, {1, 0, O::R0}, {10, 21, O::R90}},     {{0, 0, O::MX}, {5, 7, O::R90}, {5, -7, O::MX270}},
      {{kMax, 0, O::R0}, {1, 0, O::R0}, {kMin, 0, O::R0}},     {{0, kMin, O::R0}, {0, -1, O::R0}, {0, kMax, O::R0}},
      {{0, 0, O::R180}, {kMin, 0, O::R0}, {kMin, 0, O::R180}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parent + c.child, c.expected);
}

TEST(PlacementComposition, mapping_by_the_sum_equals_mapping_by_child_then_parent) {
  for (O po : kAll) {
    for (O co : kAll) {
      const Translate parent{-40, 13, po};
      const Translate child{5, 9, co};
      for (const Vertex p : {Vertex{0, 0}, Vertex{3, -8}, Vertex{-100, 250}}) {
        EXPECT_EQ((parent + child).apply(p), parent.apply(child.apply(p))) << name_of(po) << "+" << name_of(co);
      }
    }
  }
}

TEST(PlacementPoints, orientation_first_then_wrapping_offset) {
  // Orientation first, offset second: R90 maps (10, 5) to (-5, 10), plus (100, 0) gives (95, 10).
  EXPECT_EQ((Translate{100, 0, O::R90}.apply({10, 5})), (Vertex{95, 10}));
  EXPECT_EQ((Translate{1, 0, O::R0}.apply({kMax, 0})), (Vertex{kMin, 0}));
  // MX180 maps kMin + 1 to kMax, then adding -1 gives kMax - 1, with no wrap at either step.
  EXPECT_EQ((Translate{-1, 0, O::MX180}.apply({kMin + 1, 0})), (Vertex{kMax - 1, 0}));
}

}  // namespace
}  // namespace vemra
