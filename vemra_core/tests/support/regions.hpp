// Test helpers for rule tables and layer regions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "geo/shape.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"
#include "technology/technology.hpp"

namespace vemra::test {

inline Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

inline LayerId L(uint16_t n) {
  return LayerId{n, 0};
}

// Adds an enabled rule named after its kind and layers; names never clash
// within one test.
inline void add(Technology& tech, RuleKind kind, RuleScope scope) {
  DRCRule r;
  r.name = "rule" + std::to_string(tech.rules().size());
  r.kind = kind;
  r.scope = scope;
  if (!tech.add_rule(std::move(r)).ok()) throw std::logic_error("rule not added");
}

inline void spacing(Technology& tech, LayerId a, LayerId b, uint32_t v) {
  add(tech, RuleKind::min_spacing(v), RuleScope::inter(a, b));
}
inline void intra_spacing(Technology& tech, LayerId a, uint32_t v) {
  add(tech, RuleKind::min_spacing(v), RuleScope::intra(a));
}
inline void enclosure(Technology& tech, LayerId outer, LayerId inner, uint32_t v) {
  add(tech, RuleKind::min_enclosure(v), RuleScope::inter(outer, inner));
}

// Enclosure of layer 2 by layer 1 (10 DBU) and spacing between them (20 DBU)
// on one pair: both rules write layer 2's entry towards layer 1.
inline void enclosure_then_spacing(Technology& tech) {
  enclosure(tech, L(1), L(2), 10);
  spacing(tech, L(1), L(2), 20);
}
// The same two rules, the spacing first and naming the pair the other way.
inline void spacing_then_enclosure(Technology& tech) {
  spacing(tech, L(2), L(1), 20);
  enclosure(tech, L(1), L(2), 10);
}

}  // namespace vemra::test
