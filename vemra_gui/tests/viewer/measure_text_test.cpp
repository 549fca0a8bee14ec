/*
 * Checks ruler_text and nm_per_dbu_text, which format a measured distance and the DBU size as
 * fixed strings.
 */
#include "viewer/measure_text.hpp"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(RulerText, shows_microns_to_three_decimals_and_the_distance_in_shortest_form) {
  struct Case {
    Vertex a;
    Vertex b;
    double dbu_per_um;
    const char* text;
  };
  // The full int32 span gives 4294967295 without overflow. The zero-unit case divides 3000 and 0
  // by zero, which gives inf and NaN, while the DBU distance is unaffected.
  const Case cases[] = {
      {{0, 0}, {3000, 4000}, 1000, "dx=3.000 µm  dy=4.000 µm  d=5.000 µm  (5000 DBU)"},
      {{0, 0}, {100, 100}, 1000, "dx=0.100 µm  dy=0.100 µm  d=0.141 µm  (141.4213562373095 DBU)"},
      {{100, 0}, {0, -250}, 1000, "dx=-0.100 µm  dy=-0.250 µm  d=0.269 µm  (269.2582403567252 DBU)"},
      // No overflow across the whole coordinate range.
      {{-2147483648, 0},
       {2147483647, 0},
       1,
       "dx=4294967295.000 µm  dy=0.000 µm  d=4294967295.000 µm  (4294967295 DBU)"},
      {{0, 0}, {3000, 0}, 0, "dx=inf µm  dy=NaN µm  d=inf µm  (3000 DBU)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ruler_text(c.a, c.b, c.dbu_per_um), c.text);
}

TEST(NmPerDbuText, whole_nanometres_and_inf_for_zero_units) {
  EXPECT_EQ(nm_per_dbu_text(1000), "1");
  EXPECT_EQ(nm_per_dbu_text(3), "333");
  EXPECT_EQ(nm_per_dbu_text(2000), "0");
  EXPECT_EQ(nm_per_dbu_text(0), "inf");
}

}  // namespace
}  // namespace vemra
