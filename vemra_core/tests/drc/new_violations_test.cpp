/*
 * Tests three things: the fingerprint that identifies a DRC violation apart from where it lies,
 * the one-line warning text, and new_violation_indexes, which picks out the violations of a later
 * run that an earlier run lacks. Two helpers build width and spacing violations on the fixed rules
 * kWidth and kSpacing. Only position, measured value and message vary between them, so each case
 * changes one input to the fingerprint at a time.
 */
#include "drc/new_violations.hpp"

#include <gtest/gtest.h>

namespace vemra {
namespace {

// Single-layer rule, so the fingerprint shows '-' where a second layer would go and the warning
// names one layer.
const DRCRule kWidth{"width_m1", "", RuleKind::min_width(100), RuleScope::intra({1, 0}), Severity::Error};
// Rule between 1/0 and 2/0, so both the fingerprint and the warning text name the pair.
const DRCRule kSpacing{"space_12", "", RuleKind::min_spacing(30), RuleScope::inter({1, 0}, {2, 0}), Severity::Error};

// The deficit is 100 minus actual, so actual 50 gives deficit 50. The default message is fixed
// text and does not follow the actual passed in.
Violation width_at(Vertex where, double actual, std::string message = "measured width: 50 DBU") {
  return make_violation("top", {1, 0}, std::nullopt, kWidth, ViolationGeometry::vertex(where), actual, 100,
                        100.0 - actual, std::move(message));
}

Violation spacing_at(Vertex where, double actual) {
  return make_violation("top", {1, 0}, LayerId{2, 0}, kSpacing, ViolationGeometry::vertex(where), actual, 30,
                        30.0 - actual, "gap");
}

TEST(NewViolations, fingerprint_and_warning_text_of_single_and_paired_layers) {
  const Violation width = width_at({0, 0}, 50.0);
  // Fingerprint fields, joined by '|', are rule name, layer, other layer or '-', message, and
  // actual with three decimals. No geometry appears in it.
  EXPECT_EQ(violation_fingerprint(width), "width_m1|1:0|-|measured width: 50 DBU|50.000");
  EXPECT_EQ(violation_warning_text(width),
            "DRC [width_m1] L1:0  actual=50  required=100  \u2014 measured width: 50 DBU");

  const Violation spacing = spacing_at({0, 0}, 12.25);
  EXPECT_EQ(violation_fingerprint(spacing), "space_12|1:0|2:0|gap|12.250");
  // The warning prints actual in short form (12.25) while the fingerprint pads it to 12.250. The
  // layer pair is joined by a double arrow.
  EXPECT_EQ(violation_warning_text(spacing), "DRC [space_12] L1:0 \u2194 L2:0  actual=12.25  required=30  \u2014 gap");
}

TEST(NewViolations, fingerprint_ignores_location_and_rounds_actual_to_three_decimals) {
  EXPECT_EQ(violation_fingerprint(width_at({0, 0}, 50.0)), violation_fingerprint(width_at({900, 900}, 50.0)));
  // 50.0001 rounds to 50.000 and collides with 50.0, while 50.001 stays distinct. A different
  // message alone is enough to separate two fingerprints.
  EXPECT_EQ(violation_fingerprint(width_at({0, 0}, 50.0001)), violation_fingerprint(width_at({0, 0}, 50.0)));
  EXPECT_NE(violation_fingerprint(width_at({0, 0}, 50.001)), violation_fingerprint(width_at({0, 0}, 50.0)));
  EXPECT_NE(violation_fingerprint(width_at({0, 0}, 50.0, "other")), violation_fingerprint(width_at({0, 0}, 50.0)));
}

// One table row. expected holds ascending indexes into after for the violations that no entry of
// before accounts for.
struct DiffCase {
  const char* what;
  std::vector<Violation> before;
  std::vector<Violation> after;
  std::vector<size_t> expected;
};

TEST(NewViolations, new_ones_are_the_multiset_difference_by_fingerprint) {
  const Violation a = width_at({0, 0}, 50.0);
  const Violation a_elsewhere = width_at({500, 0}, 50.0);
  const Violation b = width_at({0, 0}, 60.0, "measured width: 60 DBU");
  const Violation s = spacing_at({0, 0}, 10.0);
  // Matching counts duplicates. With a twice before and a, b, a, a after, the expected {1, 3}
  // shows that the earlier copies of a in after take the two matches, leaving b and the last a as
  // new. A violation that grew (b: actual 60, other message) has a new fingerprint and counts as
  // new. Removed violations produce nothing.
  const DiffCase cases[] = {
      {"nothing before", {}, {a, s}, {0, 1}},
      {"unchanged", {a, s}, {s, a}, {}},
      {"second equal wire elsewhere", {a}, {a, a_elsewhere}, {1}},
      {"two new equal violations", {}, {a, a_elsewhere}, {0, 1}},
      {"one of three new", {a, a}, {a, b, a, a}, {1, 3}},
      {"a violation that grew", {a}, {b}, {0}},
      {"violations that went away", {a, b, s}, {b}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(new_violation_indexes(c.before, c.after), c.expected) << c.what;
}

}  // namespace
}  // namespace vemra
