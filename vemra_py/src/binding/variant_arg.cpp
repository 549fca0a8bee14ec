/*
 * Tries each alternative conversion in turn and, when none fits, composes one TypeError from the
 * pending error of every failed trial.
 */
#include "binding/variant_arg.hpp"

#include <fmt/format.h>

namespace vemra::py {

std::string describe_and_clear_exception() {
  Ref exc = fetch_exception();
  if (!exc) return "SystemError: no error set";
  std::string name = type_name(exc.get());
  Ref text(PyObject_Str(exc.get()));
  const char* msg = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (!msg) {
    // str() of the exception failed as well: that second error is dropped and the message is left
    // empty.
    PyErr_Clear();
    msg = "";
  }
  return fmt::format("{}: {}", name, msg);
}

size_t extract_variant(const char* type, const std::vector<VariantTrial>& trials) {
  std::vector<std::string> reasons;
  for (size_t i = 0; i < trials.size(); ++i) {
    try {
      trials[i].attempt();
      return i;
    } catch (const ErrorAlreadySet&) {
      // Clearing here lets the next trial start with no pending error, and it keeps reasons[i]
      // aligned with trials[i].
      reasons.push_back(describe_and_clear_exception());
    }
  }
  std::string names;
  for (size_t i = 0; i < trials.size(); ++i) {
    if (i > 0) names += " | ";
    names += trials[i].variant;
  }
  // For trials Id and Name under LayerArg this reads: failed to extract enum LayerArg ('Id |
  // Name').
  std::string message = fmt::format("failed to extract enum {} ('{}')", type, names);
  for (size_t i = 0; i < trials.size(); ++i) {
    message += fmt::format("\n- variant {} ({}): TypeError: failed to extract field {}::{}.0, caused by {}",
                           trials[i].variant, trials[i].variant, type, trials[i].variant, reasons[i]);
  }
  raise(PyExc_TypeError, message);
}

}  // namespace vemra::py
