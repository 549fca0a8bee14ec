#include "drc/violation.hpp"

#include <fmt/format.h>

namespace vemra {

Violation make_violation(std::string_view cell_name, LayerId layer, std::optional<LayerId> other_layer,
                         const DRCRule& rule, ViolationGeometry geometry, double actual, uint32_t required,
                         double deficit, std::string message) {
  return make_violation(cell_name, layer, other_layer, std::make_shared<const DRCRule>(rule), std::move(geometry),
                        actual, required, deficit, std::move(message));
}

Violation make_violation(std::string_view cell_name, LayerId layer, std::optional<LayerId> other_layer,
                         std::shared_ptr<const DRCRule> rule, ViolationGeometry geometry, double actual,
                         uint32_t required, double deficit, std::string message) {
  ViolationLocation location{std::string(cell_name), std::move(geometry), layer, other_layer};
  return Violation(std::move(rule), std::move(location), std::move(message), actual, required, deficit);
}

const std::shared_ptr<const DRCRule>& SharedRule::get() {
  if (!shared_) shared_ = std::make_shared<const DRCRule>(rule_);
  return shared_;
}

std::string display_text(const Violation& v) {
  return fmt::format("[{}] {} — {} in cell '{}' on layer {}: {}", display_text(v.severity()), v.rule().name,
                     display_text(v.rule().kind), v.location().cell_name, v.location().layer.layer, v.message());
}

size_t DrcResult::error_count() const {
  size_t n = 0;
  for (const Violation& v : violations) n += static_cast<size_t>(v.severity());
  return n;
}

size_t DrcResult::warning_count() const {
  return violations.size() - error_count();
}

}  // namespace vemra
