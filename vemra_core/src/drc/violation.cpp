/*
 * Builds violation records around a shared common part, spells their messages, formats one-line
 * display text, and counts a result's findings by severity. The owned-message make_violation wraps
 * its own ViolationCommon and forwards to the shared-common overload. SharedCommon defers building
 * its common part until the first finding needs it.
 */
#include "drc/violation.hpp"

#include <fmt/format.h>

namespace vemra {

Violation make_violation(std::string_view cell_name, LayerId layer, std::optional<LayerId> other_layer,
                         const DRCRule& rule, ViolationGeometry geometry, double actual, uint32_t required,
                         double deficit, std::string message) {
  // The form is null, so message() returns the given text verbatim. Each call allocates its own
  // common part.
  ViolationCommon common{rule, std::string(cell_name), nullptr, std::move(message)};
  return make_violation(std::make_shared<const ViolationCommon>(std::move(common)), layer, other_layer,
                        std::move(geometry), actual, required, deficit);
}

Violation make_violation(std::shared_ptr<const ViolationCommon> common, LayerId layer,
                         std::optional<LayerId> other_layer, ViolationGeometry geometry, double actual,
                         uint32_t required, double deficit) {
  return Violation(std::move(common), ViolationLocation{std::move(geometry), layer, other_layer}, actual, required,
                   deficit);
}

std::string Violation::message() const {
  // With a form, the message is rebuilt on every call from this violation and the stored text.
  return common_->form ? common_->form(*this, common_->text) : common_->text;
}

const std::shared_ptr<const ViolationCommon>& SharedCommon::get() {
  // Only the first call builds the shared copy, moving `text_` into it. Later calls return the
  // same pointer.
  if (!shared_)
    shared_ = std::make_shared<const ViolationCommon>(
        ViolationCommon{rule_, std::string(cell_name_), form_, std::move(text_)});
  return shared_;
}

std::string display_text(const Violation& v) {
  return fmt::format("[{}] {} — {} in cell '{}' on layer {}: {}", display_text(v.severity()), v.rule().name,
                     display_text(v.rule().kind), v.cell_name(), v.location().layer.layer, v.message());
}

size_t DrcResult::error_count() const {
  size_t n = 0;
  // Adds each violation's severity converted to size_t.
  for (const Violation& v : violations) n += static_cast<size_t>(v.severity());
  return n;
}

size_t DrcResult::warning_count() const {
  // Counts every violation not counted by error_count as a warning.
  return violations.size() - error_count();
}

}  // namespace vemra
