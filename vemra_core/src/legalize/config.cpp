/*
 * Checks legaliser sizes against the grid: a size passes only when it is the grid times a power of
 * two, and a refused size's error carries the nearest size that would pass. make and the with_
 * setters run that check before storing the value. from_technology builds an unchecked
 * configuration from the technology's grid and its first matching MinWidth rule, and
 * usable_for_quadtree later refuses a step or grid of 0.
 */
#include "legalize/config.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdio>

#include "technology/technology.hpp"

namespace vemra {

std::string display_text(const LegalizeConfigError& e) {
  switch (e.kind) {
    case LegalizeConfigError::Kind::NotPow2Grid:
      return fmt::format("{} must be grid_size * 2^n (grid_size={}), got {} \u2014 nearest valid value is {}", e.param,
                         e.grid_size, e.value, e.nearest);
    case LegalizeConfigError::Kind::MinWidthZero:
      return "min_width must be greater than zero";
  }
  // Reached only for a kind value outside the enumerators, which the switch does not name.
  return {};
}

bool is_grid_pow2_size(uint32_t size, uint32_t grid) {
  // The size < grid test also refuses a size of 0, which would otherwise pass the modulo test.
  // With grid 4, size 12 fails (quotient 3) and size 16 passes (quotient 4).
  if (grid == 0 || size < grid) return false;
  return size % grid == 0 && std::has_single_bit(size / grid);
}

// With grid 2 and size 13 the quotient is 6, its bit_floor is 4, and the result is 8.
uint32_t nearest_grid_pow2_size(uint32_t size, uint32_t grid) {
  if (grid == 0) return 0;
  if (size <= grid) return grid;
  // bit_floor of the quotient is the power of two below it; grid times that
  // does not exceed size, so the shift cannot overflow.
  return grid * std::bit_floor(size / grid);
}

namespace {

Status<LegalizeConfigError> check_size(std::string_view param, uint32_t size, uint32_t grid) {
  if (is_grid_pow2_size(size, grid)) return Unit{};
  return Err(LegalizeConfigError::not_pow2_grid(param, size, grid, nearest_grid_pow2_size(size, grid)));
}

// A rule scope names the layer through its main layer or through its optional second layer.
bool scope_names(const RuleScope& scope, LayerId layer) {
  if (scope.layer() == layer) return true;
  std::optional<LayerId> other = scope.other();
  return other && *other == layer;
}

}  // namespace

Result<LegalizeConfig, LegalizeConfigError> LegalizeConfig::make(uint32_t step_size, uint32_t grid_size) {
  if (auto s = check_size("step_size", step_size, grid_size); !s) return Err(s.error());
  LegalizeConfig c;
  c.step_size = step_size;
  c.grid_size = grid_size;
  return c;
}

Result<LegalizeConfig, LegalizeConfigError> LegalizeConfig::with_step_size(LegalizeConfig config, uint32_t step_size) {
  if (auto s = check_size("step_size", step_size, config.grid_size); !s) return Err(s.error());
  config.step_size = step_size;
  return config;
}

Result<LegalizeConfig, LegalizeConfigError> LegalizeConfig::with_min_explode_size(LegalizeConfig config,
                                                                                  uint32_t min_explode_size) {
  if (auto s = check_size("min_explode_size", min_explode_size, config.grid_size); !s) return Err(s.error());
  config.min_explode_size = min_explode_size;
  return config;
}

LegalizeConfig LegalizeConfig::from_technology(const Technology& technology, LayerId layer) {
  LegalizeConfig c;
  const uint32_t grid = technology.drc_grid_dbu;
  c.grid_size = grid;
  c.step_size = grid;
  // The first matching rule, not the strictest: the table order is the
  // technology author's priority.
  for (const RuleEntry& entry : technology.rules()) {
    if (!entry.enabled || !scope_names(entry.rule.scope, layer)) continue;
    std::optional<uint32_t> w = entry.rule.kind.threshold_if(RuleKind::Tag::MinWidth);
    if (!w) continue;
    c.min_width = *w;
    // With grid 2, a width of 6 gives step 4 and a width of 1 gives step 2; both print the
    // warning, and min_width keeps the rule's own value.
    c.step_size = nearest_grid_pow2_size(*w, grid);
    if (c.step_size != *w) {
      std::string line = fmt::format(
          "[legalize] warning: {}={} is not grid_size*2^n (grid_size={}), snapped to {}. Quadtree subdivision "
          "requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned.\n",
          "step_size", *w, grid, c.step_size);
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    break;
  }
  return c;
}

Status<LegalizeConfigError> usable_for_quadtree(const LegalizeConfig& config) {
  // Only zero is refused here, not the power-of-two form: a configuration built field by field
  // with step 6 on grid 2 passes.
  if (config.step_size >= 1 && config.grid_size >= 1) return Unit{};
  return Err(LegalizeConfigError::not_pow2_grid("step_size", config.step_size, config.grid_size,
                                                nearest_grid_pow2_size(config.step_size, config.grid_size)));
}

}  // namespace vemra
