// SourceContext, DrcViolation, DrcReport and DrcResult: what a rule check
// hands back to a script. Every member reads its receiver under a shared
// borrow and hands out new objects.
#include "drc_results.hpp"

#include <fmt/format.h>

#include "binding/sequence.hpp"
#include "classes.hpp"
#include "util/text.hpp"

namespace vemra::py {
namespace {

// ---- SourceContext ----

PyObject* source_context_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // All four parameters are required and converted in order, so a missing or ill-typed one raises
  // before any SourceContext is built.
  static constexpr Signature sig{"SourceContext.__new__()", {"filename", "line", "column", "source_line"}, 4};
  // This overload takes the argument tuple and keyword dict of the __new__ calling convention, not
  // the vector form used by methods.
  return function_call(sig, args, kwargs, [&](Args& a) {
    SourceContext ctx;
    ctx.filename = a.get<std::string>(0);
    ctx.line = a.get<uint64_t>(1);
    ctx.column = a.get<uint64_t>(2);
    ctx.source_line = a.get<std::string>(3);
    // The instance is made from the type __new__ was called on.
    return new_object(type, std::move(ctx));
  });
}

PyObject* source_context_repr(PyObject* self) {
  return text_slot<SourceContext>(self, [](const SourceContext& c) {
    // The column is stored but not shown; the repr gives only file, line and the quoted source
    // line.
    return fmt::format("SourceContext({}:{}, {})", c.filename, c.line, quoted(c.source_line));
  });
}

// The class spec declares a constructor and a repr but no properties, so a script builds a
// SourceContext but cannot read its fields back as attributes.
PyTypeObject* make_source_context() {
  return make_class<SourceContext>({
      .name = "SourceContext",
      .text_signature = "(filename, line, column, source_line)",
      .doc = "Python-exposed source location for DRC diagnostic messages.\n\n"
             "Pass one as `check_ctx`, or a list of them as `creation_contexts`, to\n"
             "`check_min_width_cell`; reports then point at those script lines.",
      .constructor = source_context_new,
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&source_context_repr)}},
  });
}

// ---- shared by the three result classes ----

// The optional `color` argument of render() and summary(): a bool, true
// when omitted.
template <class T, class F>
PyObject* colour_method(const char* full_name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, F&& render) {
  // The signature is not static because its name differs per caller. With zero required
  // parameters, `color` may be omitted.
  const Signature sig{full_name, {"color"}, 0};
  // The receiver is read under a shared borrow, and the render callback gets it as a const
  // reference together with the flag.
  return method_call<T, Borrow::Shared>(sig, self, args, nargs, kwnames, [&](Args& a, T& v) {
    bool colour = a.get_or<bool>(0, true);
    return to_py(render(v, colour));
  });
}

// Copies the violation and its optional creation place into a new DrcViolation. The object never
// refers back to the report or result it came from.
PyObject* violation_object(const Violation& v, const std::optional<SourceContext>& creation) {
  return wrap(PyDrcViolationValue{v, creation});
}

// Counts only violations whose severity equals `severity`.
size_t count_of(const std::vector<Violation>& violations, Severity severity) {
  size_t n = 0;
  for (const Violation& v : violations) n += v.severity() == severity ? 1 : 0;
  return n;
}

// ---- DrcViolation ----

template <class F>
PyObject* violation_getter(PyObject* self, F&& get) {
  // Narrows shared_getter to the violation field, so each property callback below sees only the
  // Violation.
  return shared_getter<PyDrcViolationValue>(self, [&](const PyDrcViolationValue& v) { return get(v.violation); });
}

PyObject* violation_rule_name(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.rule().name); });
}
PyObject* violation_cell_name(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.cell_name()); });
}
PyObject* violation_layer_id(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) {
    const LayerId id = v.location().layer;
    // Returns a plain (layer, datatype) pair of ints, not a LayerId object.
    return to_py(std::pair<int32_t, int32_t>{id.layer, id.datatype});
  });
}
PyObject* violation_actual_dbu(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.actual_dbu()); });
}
PyObject* violation_required_dbu(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.required_dbu()); });
}
PyObject* violation_deficit_dbu(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.deficit_dbu()); });
}
// True only for Severity::Error; every other severity gives False.
PyObject* violation_is_error(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.severity() == Severity::Error); });
}
PyObject* violation_message(PyObject* self, void*) {
  return violation_getter(self, [](const Violation& v) { return to_py(v.message()); });
}

// The script never sees the creation place here: it belongs to reports.
std::string render_one(const PyDrcViolationValue& v, bool colour) {
  return render_violation(v.violation, std::nullopt, colour);
}

PyObject* violation_render(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return colour_method<PyDrcViolationValue>("DrcViolation.render()", self, args, nargs, kwnames, render_one);
}

PyObject* violation_repr(PyObject* self) {
  // repr uses the core's display text of the violation, not the rendered diagnostic.
  return text_slot<PyDrcViolationValue>(
      self, [](const PyDrcViolationValue& v) { return fmt::format("DrcViolation({})", display_text(v.violation)); });
}

PyObject* violation_str(PyObject* self) {
  // str always renders with colour, so print(violation) contains ANSI escapes; render(color=False)
  // gives plain text.
  return text_slot<PyDrcViolationValue>(self, [](const PyDrcViolationValue& v) { return render_one(v, true); });
}

// Every property has a null setter, so all of them are read-only.
PyTypeObject* make_drc_violation() {
  return make_class<PyDrcViolationValue>({
      .name = "DrcViolation",
      .doc = "A single DRC violation.\n\n"
             "Obtained by indexing or iterating a `DrcResult` or `DrcReport`, or from\n"
             "`DrcResult.violations`; each is an independent copy.",
      .methods = {method("render", violation_render, "($self, color=True)",
                         "Render this violation as a diagnostic string.\n\n"
                         "`color=False` gives plain text without ANSI escape sequences.")},
      .properties =
          {
              property("rule_name", violation_rule_name, nullptr, "Name of the violated rule."),
              property("cell_name", violation_cell_name, nullptr, "Name of the cell the check ran on."),
              property("layer_id", violation_layer_id, nullptr, "`(layer, datatype)` of the violation's layer."),
              property("actual_dbu", violation_actual_dbu, nullptr,
                       "The measured value (DBU; DBU² for an enclosure residue)."),
              property("required_dbu", violation_required_dbu, nullptr, "The rule's required value (DBU)."),
              property("deficit_dbu", violation_deficit_dbu, nullptr, "The shortfall (DBU)."),
              property("is_error", violation_is_error, nullptr, "Whether the violated rule has error severity."),
              property("message", violation_message, nullptr, "The check's message."),
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&violation_repr)},
                {Py_tp_str, reinterpret_cast<void*>(&violation_str)}},
  });
}

// ---- DrcReport ----

struct ReportItems {
  // size and at are what SequenceSlots calls for len(), indexing and iteration. at() indexes
  // creation_ctxs with the same i, which relies on the equal-length rule of PyDrcReportValue.
  // IndexKind::Unsigned means a report accepts only non-negative indexes.
  static size_t size(const PyDrcReportValue& r) { return r.violations.size(); }
  static PyObject* at(const PyDrcReportValue& r, size_t i) {
    return violation_object(r.violations[i], r.creation_ctxs[i]);
  }
};
using ReportSlots = SequenceSlots<PyDrcReportValue, ReportItems, IndexKind::Unsigned>;

// Passes both the per-violation creation places and the check place, so the rendered report can
// show the script lines.
std::string render_report(const PyDrcReportValue& r, bool colour) {
  return render_report_with_sources(r.violations, r.creation_ctxs, r.check_ctx, colour);
}

PyObject* report_render(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return colour_method<PyDrcReportValue>("DrcReport.render()", self, args, nargs, kwnames, render_report);
}

// The summary uses the violations alone, so source places never appear in it.
PyObject* report_summary(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return colour_method<PyDrcReportValue>(
      "DrcReport.summary()", self, args, nargs, kwnames,
      [](const PyDrcReportValue& r, bool colour) { return render_summary(r.violations, colour); });
}

PyObject* report_passed(PyObject* self, void*) {
  // True only when there are no violations at all, so a single warning makes a report not pass.
  // DrcResult.passed instead comes from the core result.
  return shared_getter<PyDrcReportValue>(self, [](const PyDrcReportValue& r) { return to_py(r.violations.empty()); });
}
PyObject* report_error_count(PyObject* self, void*) {
  return shared_getter<PyDrcReportValue>(
      self, [](const PyDrcReportValue& r) { return to_py(count_of(r.violations, Severity::Error)); });
}
PyObject* report_warning_count(PyObject* self, void*) {
  return shared_getter<PyDrcReportValue>(
      self, [](const PyDrcReportValue& r) { return to_py(count_of(r.violations, Severity::Warning)); });
}

PyObject* report_repr(PyObject* self) {
  return text_slot<PyDrcReportValue>(self, [](const PyDrcReportValue& r) {
    // An empty report shows "DrcReport(passed=True)". For example, 2 errors and 1 warning show
    // "DrcReport(errors=2, warnings=1)".
    if (r.violations.empty()) return std::string("DrcReport(passed=True)");
    return fmt::format("DrcReport(errors={}, warnings={})", count_of(r.violations, Severity::Error),
                       count_of(r.violations, Severity::Warning));
  });
}

PyObject* report_str(PyObject* self) {
  // Renders with colour, as str does for a violation.
  return text_slot<PyDrcReportValue>(self, [](const PyDrcReportValue& r) { return render_report(r, true); });
}

// The sequence slots come first and the repr and str slots are added to them through with_slots.
PyTypeObject* make_drc_report() {
  return make_class<PyDrcReportValue>({
      .name = "DrcReport",
      .doc = "A DRC report containing all violations from a check.\n\n"
             "Returned by `check_min_width_cell`. Supports `len()`, indexing with a\n"
             "non-negative index and iteration, each giving a `DrcViolation` copy;\n"
             "`print(report)` shows the full annotated report.",
      .methods =
          {
              method("render", report_render, "($self, color=True)",
                     "Render the full report in the diagnostic-report format.\n\n"
                     "Each violation is shown with the script lines that created its shape and\n"
                     "invoked the check, when known, followed by the summary. Pass `color=False`\n"
                     "when writing to a file or to a terminal without ANSI colour support."),
              method("summary", report_summary, "($self, color=True)",
                     "Render just the summary diagnostic (one line per violation, or a pass message)."),
          },
      .properties = {property("passed", report_passed), property("error_count", report_error_count),
                     property("warning_count", report_warning_count)},
      .slots = with_slots(ReportSlots::slots(), {{Py_tp_repr, reinterpret_cast<void*>(&report_repr)},
                                                 {Py_tp_str, reinterpret_cast<void*>(&report_str)}}),
  });
}

// ---- DrcResult ----

struct ResultItems {
  // A whole-technology result carries no source places, so each item gets an empty creation place.
  // IndexKind::Signed lets -1 reach the last violation.
  static size_t size(const PyDrcResultValue& r) { return r.result.violations.size(); }
  static PyObject* at(const PyDrcResultValue& r, size_t i) {
    return violation_object(r.result.violations[i], std::nullopt);
  }
};
using ResultSlots = SequenceSlots<PyDrcResultValue, ResultItems, IndexKind::Signed>;

std::string render_result(const PyDrcResultValue& r, bool colour) {
  // Renders with no creation places and no check place, so no script lines are shown.
  std::string text = render_report_with_sources(r.result.violations, {}, std::nullopt, colour);
  // The note is added only when some rule was skipped; for example, 3 skipped rules append "(3
  // rules skipped — check not yet implemented)".
  if (!r.result.skipped.empty()) {
    text += fmt::format("\n  ({} rules skipped \u2014 check not yet implemented)\n", r.result.skipped.size());
  }
  return text;
}

PyObject* result_render(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return colour_method<PyDrcResultValue>("DrcResult.render()", self, args, nargs, kwnames, render_result);
}

PyObject* result_passed(PyObject* self, void*) {
  return shared_getter<PyDrcResultValue>(self, [](const PyDrcResultValue& r) { return to_py(r.result.passed()); });
}
PyObject* result_error_count(PyObject* self, void*) {
  return shared_getter<PyDrcResultValue>(self, [](const PyDrcResultValue& r) { return to_py(r.result.error_count()); });
}
PyObject* result_warning_count(PyObject* self, void*) {
  return shared_getter<PyDrcResultValue>(self,
                                         [](const PyDrcResultValue& r) { return to_py(r.result.warning_count()); });
}

// Each read builds a new list of new copies, so changing the list leaves the result as it was.
PyObject* result_violations(PyObject* self, void*) {
  return shared_getter<PyDrcResultValue>(self, [](const PyDrcResultValue& r) {
    const auto& vs = r.result.violations;
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(vs.size())));
    for (size_t i = 0; i < vs.size(); ++i) {
      // PyList_SET_ITEM steals the reference that violation_object returns.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), violation_object(vs[i], std::nullopt));
    }
    return list.release();
  });
}

PyObject* result_skipped(PyObject* self, void*) {
  return shared_getter<PyDrcResultValue>(self, [](const PyDrcResultValue& r) {
    const auto& skipped = r.result.skipped;
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(skipped.size())));
    for (size_t i = 0; i < skipped.size(); ++i) {
      // Each name and reason Ref keeps its own reference until the end of the iteration, while
      // PyTuple_Pack takes separate ones. The packed tuple's reference is released into the list
      // slot.
      Ref name = Ref::check(to_py(skipped[i].rule.name));
      Ref reason = Ref::check(to_py(skipped[i].reason));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      Ref::check(PyTuple_Pack(2, name.get(), reason.get())).release());
    }
    return list.release();
  });
}

PyObject* result_repr(PyObject* self) {
  return text_slot<PyDrcResultValue>(self, [](const PyDrcResultValue& r) {
    // "passed=True" appears only when there are neither violations nor skipped rules. For example,
    // no violations and 2 skipped rules give "DrcResult(errors=0, warnings=0, skipped=2)".
    if (r.result.violations.empty() && r.result.skipped.empty()) return std::string("DrcResult(passed=True)");
    return fmt::format("DrcResult(errors={}, warnings={}, skipped={})", r.result.error_count(),
                       r.result.warning_count(), r.result.skipped.size());
  });
}

PyObject* result_str(PyObject* self) {
  return text_slot<PyDrcResultValue>(self, [](const PyDrcResultValue& r) { return render_result(r, true); });
}

PyTypeObject* make_drc_result() {
  return make_class<PyDrcResultValue>({
      .name = "DrcResult",
      .doc = "Result of running all DRC rules from a Technology against a Cell.\n\n"
             "Returned by `run_drc`. Supports `len()`, indexing (negative indexes count\n"
             "from the end) and iteration, each giving a `DrcViolation` copy.",
      .methods = {method("render", result_render, "($self, color=True)",
                         "Render all violations as a diagnostic report.\n\n"
                         "The summary follows the violations; a note counts the rules whose check\n"
                         "is not implemented. `color=False` gives plain text.")},
      .properties =
          {
              property("passed", result_passed, nullptr, "`True` if no error-severity violations were found."),
              property("error_count", result_error_count, nullptr, "Number of error-severity violations."),
              property("warning_count", result_warning_count, nullptr, "Number of warning-severity violations."),
              property("violations", result_violations, nullptr, "All violations found."),
              property("skipped", result_skipped, nullptr, "Rules that were skipped (check not yet implemented)."),
          },
      .slots = with_slots(ResultSlots::slots(), {{Py_tp_repr, reinterpret_cast<void*>(&result_repr)},
                                                 {Py_tp_str, reinterpret_cast<void*>(&result_str)}}),
  });
}

}  // namespace

// Each line defines the type() that VEMRA_PY_BIND declared for one result class, built by its
// make_ function.
VEMRA_PY_CLASS_ACCESSOR(Bound<SourceContext>::type, make_source_context)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyDrcViolationValue>::type, make_drc_violation)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyDrcReportValue>::type, make_drc_report)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyDrcResultValue>::type, make_drc_result)

}  // namespace vemra::py
