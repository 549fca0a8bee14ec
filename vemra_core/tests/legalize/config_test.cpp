/*
 * Tests LegalizeConfig: make's rule that a step must be the grid times a power of two, and the
 * nearest valid size it names; the defaults; the error text; the with_* overrides;
 * from_technology, which derives a config from a layer's minimum-width rule and warns on stderr
 * when it snaps; and usable_for_quadtree.
 */
#include "legalize/config.hpp"

#include <gtest/gtest.h>

#include "technology/technology.hpp"

namespace vemra {
namespace {

// The nearest value breaks ties downward and stays within uint32. For step 6 on grid 2, 4 and 8
// are equally close, so 4 is named, and for 12 on grid 4 it is 8. A step below the grid is raised
// to the grid (1 on grid 2 gives 2). For 4294967295 on grid 1 the answer is 2^31, because 2^32
// does not fit.
TEST(LegalizeConfig, size_rule_accepts_grid_times_powers_of_two_and_names_the_nearest_valid_size) {
  struct Case {
    uint32_t step, grid;
    bool valid;
    uint32_t nearest;
  };
  const Case cases[] = {
      {8, 2, true, 8},
      {2, 2, true, 2},
      {1024, 1, true, 1024},
      {12, 3, true, 12},
      {6, 2, false, 4},
      {7, 3, false, 6},
      {1, 2, false, 2},
      {2, 4, false, 4},
      {12, 4, false, 8},
      {3, 5, false, 5},
      {0, 0, false, 0},
      {8, 0, false, 0},
      {0, 1, false, 1},
      {4294967295u, 1, false, 2147483648u},
      {4294967294u, 2, false, 2147483648u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " on grid " << c.grid);
    auto r = LegalizeConfig::make(c.step, c.grid);
    // ASSERT here skips the field checks of a case whose validity already differs.
    ASSERT_EQ(r.ok(), c.valid);
    if (c.valid) {
      EXPECT_EQ(r.value().step_size, c.step);
      EXPECT_EQ(r.value().grid_size, c.grid);
    } else {
      // Errors compare equal only when parameter name, step, grid and nearest value all match.
      EXPECT_EQ(r.error(), LegalizeConfigError::not_pow2_grid("step_size", c.step, c.grid, c.nearest));
    }
  }
}

TEST(LegalizeConfig, new_configuration_has_no_width_or_explode_size_and_two_hundred_rounds) {
  LegalizeConfig c = LegalizeConfig::make(8, 1).value();
  EXPECT_EQ(c.min_width, std::nullopt);
  EXPECT_EQ(c.min_explode_size, std::nullopt);
  EXPECT_EQ(c.max_repair_iterations, 200u);
  EXPECT_FALSE(c.outward);
}

// The same rule checks min_explode_size: 15 on grid 5 lies midway between 10 and 20, so the tie
// gives 10. The em dash is part of the message.
TEST(LegalizeConfig, errors_display_with_their_parameter_grid_value_and_nearest) {
  EXPECT_EQ(display_text(LegalizeConfig::make(6, 2).error()),
            "step_size must be grid_size * 2^n (grid_size=2), got 6 \u2014 nearest valid value is 4");
  LegalizeConfig c = LegalizeConfig::make(20, 5).value();
  auto bad = LegalizeConfig::with_min_explode_size(c, 15);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(display_text(bad.error()),
            "min_explode_size must be grid_size * 2^n (grid_size=5), got 15 \u2014 nearest valid value is 10");
  EXPECT_EQ(display_text(LegalizeConfigError::min_width_zero()), "min_width must be greater than zero");
}

// Each override checks only the field it sets and keeps the others. Step 30 on grid 5 is midway
// between 20 and 40, and 20 is named.
TEST(LegalizeConfig, overrides_change_one_field_and_check_it_against_the_grid) {
  LegalizeConfig c = LegalizeConfig::make(20, 5).value();
  c.min_width = 33;
  c.outward = true;
  LegalizeConfig e = LegalizeConfig::with_min_explode_size(c, 20).value();
  EXPECT_EQ(e.min_explode_size, std::optional<uint32_t>(20));
  LegalizeConfig s = LegalizeConfig::with_step_size(e, 40).value();
  EXPECT_EQ(s.step_size, 40u);
  EXPECT_EQ(s.min_width, std::optional<uint32_t>(33));
  EXPECT_EQ(s.min_explode_size, std::optional<uint32_t>(20));
  EXPECT_TRUE(s.outward);
  EXPECT_EQ(LegalizeConfig::with_step_size(s, 30).error(), LegalizeConfigError::not_pow2_grid("step_size", 30, 5, 20));
}

DRCRule width_rule(std::string name, RuleScope scope, uint32_t w) {
  return DRCRule{std::move(name), "", RuleKind::min_width(w), scope, Severity::Error};
}

struct FromTechnology {
  LegalizeConfig config;
  std::string stderr_text;
};

// Captures stderr only around from_technology, so the returned text is exactly its warning, or
// empty.
FromTechnology derive(const Technology& t, LayerId layer) {
  testing::internal::CaptureStderr();
  LegalizeConfig c = LegalizeConfig::from_technology(t, layer);
  return {c, testing::internal::GetCapturedStderr()};
}

// Skipped rules: the disabled rule, the rule on another datatype and the spacing rule; the first
// enabled width rule (100) wins over the later 400. The step snaps down to a grid × 2^n not above
// the width: on grid 5 that is 80, and on grid 1 it is 64 even though 128 is closer to 100.
TEST(LegalizeConfigFromTechnology, first_enabled_width_rule_of_the_exact_layer_gives_width_and_snapped_step) {
  Technology u;
  u.drc_grid_dbu = 5;
  ASSERT_TRUE(u.add_rule(width_rule("off", RuleScope::intra({1, 0}), 40)).ok());
  ASSERT_TRUE(u.disable_rule("off").ok());
  ASSERT_TRUE(u.add_rule(width_rule("other_datatype", RuleScope::intra({1, 1}), 20)).ok());
  ASSERT_TRUE(
      u.add_rule(DRCRule{"space", "", RuleKind::min_spacing(3), RuleScope::intra({1, 0}), Severity::Error}).ok());
  ASSERT_TRUE(u.add_rule(width_rule("used", RuleScope::intra({1, 0}), 100)).ok());
  ASSERT_TRUE(u.add_rule(width_rule("later_and_larger", RuleScope::intra({1, 0}), 400)).ok());

  FromTechnology got = derive(u, {1, 0});
  EXPECT_EQ(got.config.grid_size, 5u);
  EXPECT_EQ(got.config.step_size, 80u);
  EXPECT_EQ(got.config.min_width, std::optional<uint32_t>(100));
  EXPECT_EQ(got.config.min_explode_size, std::nullopt);
  EXPECT_EQ(got.config.max_repair_iterations, 200u);
  EXPECT_FALSE(got.config.outward);
  EXPECT_EQ(got.stderr_text,
            "[legalize] warning: step_size=100 is not grid_size*2^n (grid_size=5), snapped to 80. Quadtree "
            "subdivision requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned.\n");

  u.drc_grid_dbu = 1;
  got = derive(u, {1, 0});
  EXPECT_EQ(got.config.step_size, 64u);
  EXPECT_EQ(got.config.min_width, std::optional<uint32_t>(100));
}

// Width 40 on grid 5 is already 5 × 8 and is taken silently. Width 3 raises the step to the grid
// but keeps min_width at 3, with a warning. A missing rule gives step = grid with no width and no
// warning, and grid 0 gives step 0 without failing.
TEST(LegalizeConfigFromTechnology, width_cases_table) {
  struct Case {
    const char* name;
    uint32_t grid;
    RuleScope scope;
    uint32_t width;
    uint32_t step;
    std::optional<uint32_t> min_width;
    bool warns;
  };
  const LayerId l{7, 2};
  const Case cases[] = {
      {"valid width is the step, silently", 5, RuleScope::intra(l), 40, 40, 40, false},
      {"width below the grid is raised to it", 5, RuleScope::intra(l), 3, 5, 3, true},
      {"second layer of an inter-layer rule holds it", 2, RuleScope::inter({9, 0}, l), 16, 16, 16, false},
      {"same number, other datatype: no rule", 2, RuleScope::intra({7, 0}), 16, 2, std::nullopt, false},
      {"width 0 is kept, step the grid", 4, RuleScope::intra(l), 0, 4, 0, true},
      {"grid 0 derives without dividing", 0, RuleScope::intra(l), 100, 0, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Technology t;
    t.drc_grid_dbu = c.grid;
    ASSERT_TRUE(t.add_rule(width_rule("w", c.scope, c.width)).ok());
    FromTechnology got = derive(t, l);
    EXPECT_EQ(got.config.grid_size, c.grid);
    EXPECT_EQ(got.config.step_size, c.step);
    EXPECT_EQ(got.config.min_width, c.min_width);
    // Only whether a warning was printed is compared, not its wording.
    EXPECT_EQ(got.stderr_text.empty(), !c.warns);
  }
}

// The config that from_technology builds on grid 0 has step 0; usable_for_quadtree refuses it with
// the same message that make gives for step 0 on grid 0.
TEST(LegalizeConfig, quadtree_needs_a_step_and_grid_of_at_least_one) {
  EXPECT_TRUE(usable_for_quadtree(LegalizeConfig::make(8, 1).value()).ok());
  Technology t;
  t.drc_grid_dbu = 0;
  LegalizeConfig zero = LegalizeConfig::from_technology(t, {1, 0});
  auto refused = usable_for_quadtree(zero);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(display_text(refused.error()),
            "step_size must be grid_size * 2^n (grid_size=0), got 0 \u2014 nearest valid value is 0");
}

}  // namespace
}  // namespace vemra
