// Payloads of RuleList and its iterator: snapshots of a technology's enabled
// rules, owned by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/rule.hpp"

namespace vemra::py {

struct PyRuleListValue {
  std::vector<DRCRule> rules;
  // Layer number -> layer name, for the table of str() only.
  std::unordered_map<uint16_t, std::string> layer_names;
};

// Walks its own copy of the rules; once at the end it stays there.
struct PyRuleListIterValue {
  std::vector<DRCRule> rules;
  size_t position = 0;
};

}  // namespace vemra::py
