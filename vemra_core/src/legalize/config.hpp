// Settings of the legaliser and their validation against the grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/layer_id.hpp"
#include "util/result.hpp"

namespace vemra {

class Technology;

// A size that the quadtree halves must be the grid times a power of two, so
// that every halving stays on the grid.
struct LegalizeConfigError {
  enum class Kind : uint8_t { NotPow2Grid, MinWidthZero };

  Kind kind = Kind::NotPow2Grid;
  // NotPow2Grid only. `param` is a string literal: "step_size" or "min_explode_size".
  std::string_view param;
  uint32_t value = 0;
  uint32_t grid_size = 0;
  uint32_t nearest = 0;

  static LegalizeConfigError not_pow2_grid(std::string_view param, uint32_t value, uint32_t grid_size,
                                           uint32_t nearest) {
    return {Kind::NotPow2Grid, param, value, grid_size, nearest};
  }
  static LegalizeConfigError min_width_zero() { return {Kind::MinWidthZero, {}, 0, 0, 0}; }

  friend bool operator==(const LegalizeConfigError&, const LegalizeConfigError&) = default;
};

// "step_size must be grid_size * 2^n (grid_size=2), got 6 — nearest valid value is 4"
// or "min_width must be greater than zero".
std::string display_text(const LegalizeConfigError& e);

// True when `size` is grid, or grid times a power of two (all DBU). A grid of
// 0 accepts nothing.
bool is_grid_pow2_size(uint32_t size, uint32_t grid);
// The largest grid·2^n not above `size`; the grid itself when size <= grid.
// 0 for a grid of 0 (there is no valid size, and nothing is divided by it).
uint32_t nearest_grid_pow2_size(uint32_t size, uint32_t grid);

// Plain data, copied freely; the legaliser only reads it. Sizes in DBU.
struct LegalizeConfig {
  // Width the repair enforces (inward only); absent: no prune, repair or size filter.
  std::optional<uint32_t> min_width;
  // Side of the pieces a repaired block is broken into; absent: grid_size.
  std::optional<uint32_t> min_explode_size;
  // Bound on repair rounds; 0 returns the merged blocks unchecked.
  uint64_t max_repair_iterations = 200;
  // Smallest quadtree square.
  uint32_t step_size = 0;
  uint32_t grid_size = 0;
  // false: keep what the ideal polygon covers; true: keep what touches it.
  bool outward = false;

  // Step and grid checked by is_grid_pow2_size; the error names "step_size".
  static Result<LegalizeConfig, LegalizeConfigError> make(uint32_t step_size, uint32_t grid_size);
  // The configuration with another step, checked against its own grid.
  static Result<LegalizeConfig, LegalizeConfigError> with_step_size(LegalizeConfig config, uint32_t step_size);
  // The configuration with an explode size, checked against its own grid;
  // the error names "min_explode_size".
  static Result<LegalizeConfig, LegalizeConfigError> with_min_explode_size(LegalizeConfig config,
                                                                           uint32_t min_explode_size);
  // Grid from the technology; min_width from the first enabled MinWidth rule
  // (in table order) whose scope names `layer` exactly, and the step that
  // width snapped to the grid (one "[legalize] warning: ..." line on standard
  // error when snapping changed it); without such a rule the step is the
  // grid. Never fails and does not validate: a grid of 0 gives step 0, which
  // the legaliser refuses (see usable_for_quadtree).
  static LegalizeConfig from_technology(const Technology& technology, LayerId layer);

  friend bool operator==(const LegalizeConfig&, const LegalizeConfig&) = default;
};

// What the quadtree needs: a step and a grid of at least 1. The error is the
// step's NotPow2Grid (grid 0 gives nearest 0).
Status<LegalizeConfigError> usable_for_quadtree(const LegalizeConfig& config);

}  // namespace vemra
