// Arguments that accept one of several kinds, tried in order (a LayerId or a
// layer name; a Gap or an int). A failure lists why every kind was refused.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "binding/convert.hpp"

namespace vemra::py {

// "{type}: {message}" of the pending exception, which is cleared.
std::string describe_and_clear_exception();

// One alternative: its variant name and a trial that converts or throws
// ErrorAlreadySet.
struct VariantTrial {
  const char* variant;
  std::function<void()> attempt;
};

// Runs the trials in order and returns the index of the first that
// succeeded; when all fail, raises the composed TypeError:
//   failed to extract enum {type} ('{A} | {B}')
//   - variant {A} ({A}): TypeError: failed to extract field {type}::{A}.0, caused by {error}
//   ...
size_t extract_variant(const char* type, const std::vector<VariantTrial>& trials);

}  // namespace vemra::py
