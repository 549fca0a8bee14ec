// Payloads of the rule-check result classes: plain copies of what a check
// found, never referring back to the cell or technology it came from.
#pragma once

#include <optional>
#include <vector>

#include "drc/reporting.hpp"
#include "drc/violation.hpp"

namespace vemra::py {

// One finding, with the script line that created its shape when the caller
// gave one.
struct PyDrcViolationValue {
  Violation violation;
  std::optional<SourceContext> creation_ctx;
};

// A check with source places: creation place i belongs to violation i (the
// two lists have equal length).
struct PyDrcReportValue {
  std::vector<Violation> violations;
  std::vector<std::optional<SourceContext>> creation_ctxs;
  std::optional<SourceContext> check_ctx;
};

// The outcome of a whole-technology check, as the checker returned it.
struct PyDrcResultValue {
  DrcResult result;
};

}  // namespace vemra::py
