/*
 * Finds which DRC findings a later check adds over an earlier one, and spells the warning shown
 * for each. A finding is matched by its fingerprint: rule, layers, message and rounded actual
 * value, with no geometry. Matching counts how often each fingerprint occurs, so repeated equal
 * findings are weighed by number rather than by mere presence. new_violation_indexes computes the
 * fingerprints of `after` once, counts them, subtracts the matches from `before`, and then takes
 * the trailing surplus occurrences.
 */
#include "drc/new_violations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "util/text.hpp"

namespace vemra {

std::string violation_fingerprint(const Violation& v) {
  const ViolationLocation& at = v.location();
  // A missing other layer becomes "-", so an intra-layer finding never matches an inter-layer one
  // on the same primary layer.
  std::string other = at.other_layer ? fmt::format("{}:{}", at.other_layer->layer, at.other_layer->datatype) : "-";
  // Only three decimals of the actual value enter the fingerprint, so two actual values that print
  // alike at that precision count as the same finding.
  return fmt::format("{}|{}:{}|{}|{}|{}", v.rule().name, at.layer.layer, at.layer.datatype, other, v.message(),
                     format_fixed(v.actual_dbu(), 3));
}

std::string violation_warning_text(const Violation& v) {
  const ViolationLocation& at = v.location();
  std::string other =
      at.other_layer ? fmt::format(" \u2194 L{}:{}", at.other_layer->layer, at.other_layer->datatype) : "";
  return fmt::format("DRC [{}] L{}:{}{}  actual={}  required={}  \u2014 {}", v.rule().name, at.layer.layer,
                     at.layer.datatype, other, format_float(v.actual_dbu()), v.required_dbu(), v.message());
}

std::vector<size_t> new_violation_indexes(const std::vector<Violation>& before, const std::vector<Violation>& after) {
  std::vector<std::string> prints;
  prints.reserve(after.size());
  // How many more times each fingerprint occurs after than before; only the
  // fingerprints found after are counted.
  std::unordered_map<std::string_view, std::ptrdiff_t> surplus;
  for (const Violation& v : after) {
    prints.push_back(violation_fingerprint(v));
  }
  // The map's keys are views into `prints`. They are added only after `prints` is complete,
  // because a later push_back could move the strings and leave the views dangling.
  for (const std::string& p : prints) ++surplus[p];
  for (const Violation& v : before) {
    // Fingerprints from `before` that never occur after are ignored, and a count may go negative.
    // For example, 2 before and 1 after gives -1, which yields nothing.
    auto it = surplus.find(violation_fingerprint(v));
    if (it != surplus.end()) --it->second;
  }
  // The last `surplus` occurrences of each fingerprint are the new ones.
  std::vector<size_t> out;
  // Walking backwards hands the surplus to the last occurrences. For example, 3 after and 1 before
  // leaves a surplus of 2, which picks the third and then the second occurrence.
  for (size_t i = after.size(); i-- > 0;) {
    auto& s = surplus[prints[i]];
    if (s > 0) {
      out.push_back(i);
      --s;
    }
  }
  // Indexes were collected from high to low, so reversing makes them ascending.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace vemra
