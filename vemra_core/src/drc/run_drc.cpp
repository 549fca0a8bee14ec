/*
 * Runs every applicable check on one cell and collects the findings in check order. Implicit grid
 * checks come first on each layer, when the technology's grid is nonzero. Implicit 45° angle
 * checks follow on layers whose number has no enabled intra-layer Angle rule. Then dispatch routes
 * each enabled table rule by kind and scope, and records the rules it cannot check as skipped. One
 * LayerGeometry, built from the cell, is shared by every dispatched check. Findings keeps each
 * check's list until joined() concatenates them once.
 */
#include "drc/run_drc.hpp"

#include <fmt/format.h>

#include <unordered_set>
#include <vector>

#include "drc/checks/angle.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/grid.hpp"
#include "drc/checks/layer_geometry.hpp"
#include "drc/checks/spacing.hpp"
#include "drc/checks/width/min_width.hpp"

namespace vemra {

namespace {

// The findings check by check, joined once at the end: the joined list is
// allocated once at its size, and when one check found everything its list
// is taken as it is, not moved record by record.
class Findings {
 public:
  void add(std::vector<Violation> found) {
    // Empty lists are dropped, so a single part means exactly one check found something. With no
    // parts, joined() returns an empty vector.
    if (!found.empty()) parts_.push_back(std::move(found));
  }

  // Rvalue-qualified because it moves the stored lists out. Call it as std::move(found).joined(),
  // once.
  std::vector<Violation> joined() && {
    if (parts_.size() == 1) return std::move(parts_.front());
    size_t total = 0;
    for (const std::vector<Violation>& part : parts_) total += part.size();
    std::vector<Violation> out;
    out.reserve(total);
    for (std::vector<Violation>& part : parts_)
      out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return out;
  }

 private:
  std::vector<std::vector<Violation>> parts_;
};

DRCRule implicit_rule(const char* prefix, RuleKind kind, LayerId layer) {
  // The name is the prefix and the layer number, for example "grid.3". The datatype is left out,
  // so layers sharing a number share a rule name.
  return DRCRule{fmt::format("{}.{}", prefix, layer.layer), "", kind, RuleScope::intra(layer), Severity::Error};
}

// One enabled rule of the table, by kind and scope.
void dispatch(LayerGeometry& geometry, const Technology& tech, const DRCRule& rule, Findings& found,
              std::vector<SkippedRule>& skipped) {
  const Cell& cell = geometry.cell();
  const LayerId layer = rule.scope.layer();
  const std::optional<LayerId> other = rule.scope.other();
  // The kind's value is narrowed to uint32_t for the checks' threshold argument.
  const uint32_t threshold = static_cast<uint32_t>(rule.kind.value());
  switch (rule.kind.tag()) {
    case RuleKind::Tag::MinWidth:
      // An inter-layer MinWidth rule is passed over with no finding and no skip entry.
      // GridAlignment and Angle below behave the same way.
      if (!other) found.add(check_min_width(geometry, layer, rule, threshold));
      break;
    case RuleKind::Tag::MinSpacing:
      found.add(other ? check_min_spacing_cross(geometry, tech, layer, *other, rule, threshold)
                      : check_min_spacing(geometry, tech, layer, rule, threshold));
      break;
    case RuleKind::Tag::MinEnclosure:
      if (other) {
        found.add(check_min_enclosure(geometry, tech, layer, *other, rule, threshold));
      } else {
        skipped.push_back({rule, "MinEnclosure requires InterLayer scope"});
      }
      break;
    case RuleKind::Tag::GridAlignment:
      if (!other) found.add(check_grid_alignment(cell, layer, rule, threshold));
      break;
    case RuleKind::Tag::Angle:
      if (!other) found.add(check_angles(cell, layer, rule));
      break;
    case RuleKind::Tag::MinNotch:
      skipped.push_back({rule, "MinNotch check not yet implemented"});
      break;
    case RuleKind::Tag::MinArea:
      skipped.push_back({rule, "MinArea check not yet implemented"});
      break;
  }
}

}  // namespace

DrcResult run_drc(const Cell& cell, const Technology& tech) {
  DrcResult result;
  Findings found;
  LayerGeometry geometry(cell);
  std::vector<LayerId> layers;
  layers.reserve(cell.layers.size());
  for (const auto& entry : cell.layers) layers.push_back(entry.first);

  if (tech.drc_grid_dbu != 0) {
    for (LayerId layer : layers) {
      const DRCRule rule = implicit_rule("grid", RuleKind::grid_alignment(tech.drc_grid_dbu), layer);
      // The implicit rule's threshold is the technology grid itself.
      found.add(check_grid_alignment(cell, layer, rule, tech.drc_grid_dbu));
    }
  }

  // Only layer numbers are kept. An enabled Angle rule on one datatype therefore suppresses the
  // implicit angle check on every datatype with that number.
  std::unordered_set<uint16_t> angle_ruled;
  for (const RuleEntry& e : tech.rules())
    if (e.enabled && e.rule.kind.tag() == RuleKind::Tag::Angle && e.rule.scope.is_intra())
      angle_ruled.insert(e.rule.scope.layer().layer);
  for (LayerId layer : layers) {
    if (angle_ruled.contains(layer.layer)) continue;
    found.add(check_angles(cell, layer, implicit_rule("angle", RuleKind::angle(45), layer)));
  }

  for (const RuleEntry& e : tech.rules())
    if (e.enabled) dispatch(geometry, tech, e.rule, found, result.skipped);
  result.violations = std::move(found).joined();
  return result;
}

}  // namespace vemra
