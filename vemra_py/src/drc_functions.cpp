// run_drc, check_min_width_cell and check_min_width_morphological: the rule
// checker called directly from a script. The cell and the technology are read
// in place; only what the checker must own is copied.
#include <fmt/format.h>

#include "classes.hpp"
#include "drc/checks/width/min_width.hpp"
#include "drc/run_drc.hpp"
#include "functions.hpp"

namespace vemra::py {
namespace {

// Borrows the cell and the technology in place through BorrowedArg instead of converting them to
// copies. The DrcResult the checker returns is moved into a new DrcResult object.
PyObject* py_run_drc(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The trailing number counts the leading parameters a caller must give, so both are required
  // here and may also be passed by keyword.
  static constexpr Signature sig{"run_drc()", {"cell", "tech"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    BorrowedArg<PyCellValue> cell(a, 0);
    BorrowedArg<Technology> tech(a, 1);
    // Only `tech` counts; a technology bound to the cell plays no part.
    return wrap(PyDrcResultValue{run_drc(cell->cell, *tech)});
  });
}

PyObject* py_check_min_width_cell(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"check_min_width_cell()",
                                 {"cell", "layer_id", "min_width_dbu", "rule_name", "check_ctx", "creation_contexts"},
                                 3};
  // Only cell, layer_id and min_width_dbu are required; the other three are read with get_optional
  // and stay empty when omitted or None.
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    BorrowedArg<PyCellValue> cell(a, 0);
    auto layer = a.get<LayerId>(1);
    auto width = a.get<uint32_t>(2);
    auto rule_name = a.get_optional<std::string>(3);
    auto check_ctx = a.get_optional<SourceContext>(4);
    auto creations = a.get_optional<std::vector<std::optional<SourceContext>>>(5);

    // A rule for this call only; the cell's technology is not consulted.
    const DRCRule rule{rule_name ? *rule_name : fmt::format("min_width_{}", width), std::string(),
                       RuleKind::min_width(width), RuleScope::intra(layer), Severity::Error};
    // The rule name defaults to the width, so width 120 with no rule_name gives "min_width_120".
    // creation_ctxs starts empty and is then sized to the violation count, which keeps the two
    // lists the same length as PyDrcReportValue requires.
    PyDrcReportValue report{check_min_width(cell->cell, layer, rule, width), {}, std::move(check_ctx)};
    // Creation place i belongs to violation i; surplus places are dropped.
    report.creation_ctxs.resize(report.violations.size());
    // Copies up to the shorter length. With 3 violations and 5 places, places 0 to 2 are moved in.
    // With 3 violations and 1 place, violations 1 and 2 keep an empty place.
    if (creations) {
      for (size_t i = 0; i < report.creation_ctxs.size() && i < creations->size(); ++i) {
        report.creation_ctxs[i] = std::move((*creations)[i]);
      }
    }
    return wrap(std::move(report));
  });
}

PyObject* py_check_min_width_morphological(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"check_min_width_morphological()", {"vertices", "min_width_dbu"}, 2};
  // Both parameters are required; the vertices are converted into an owned vector, not borrowed.
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto vertices = a.get<std::vector<Vertex>>(0);
    auto width = a.get<uint32_t>(1);
    // The ring as given: not closed, not reordered.
    std::vector<PolygonF64> regions = check_min_width_poly({PolygonF64::from_vertex_list(vertices)}, width);
    std::vector<std::vector<Vertex>> out;
    out.reserve(regions.size());
    for (const PolygonF64& r : regions) out.push_back(r.to_vertex_list());
    // passed is True exactly when the checker returned no region. Both objects are built first so
    // that a failure raises before the tuple exists.
    Ref passed = Ref::check(to_py(out.empty()));
    Ref lists = Ref::check(to_py(out));
    // PyTuple_Pack takes its own references, so the two Refs drop theirs on return, and release()
    // hands the tuple's reference to the caller.
    return Ref::check(PyTuple_Pack(2, passed.get(), lists.get())).release();
  });
}

}  // namespace

// Builds the module-function entry for check_min_width_morphological, with its text signature and
// docstring.
PyMethodDef check_min_width_morphological_def() {
  return function("check_min_width_morphological", py_check_min_width_morphological, "(vertices, min_width_dbu)",
                  "Check minimum width of a single polygon (given as a flat vertex list).\n\n"
                  "Returns `(passed, violations)` where `violations` is a list of violation\n"
                  "polygons, each a list of `Vertex` objects. The vertices are taken as one\n"
                  "ring in the given order; a width of 0 finds nothing.");
}

// Builds the module-function entry for check_min_width_cell; the text signature shows the three
// optional parameters defaulting to None.
PyMethodDef check_min_width_cell_def() {
  return function("check_min_width_cell", py_check_min_width_cell,
                  "(cell, layer_id, min_width_dbu, rule_name=None, check_ctx=None, creation_contexts=None)",
                  "Run minimum-width DRC check on a cell and return a DrcReport.\n\n"
                  "The rule is named `rule_name`, or min_width_{min_width_dbu} when it is not\n"
                  "given, and has error severity. `check_ctx` marks where the check was\n"
                  "invoked; item i of `creation_contexts` (a SourceContext or None) marks where\n"
                  "the shape of violation i was created.");
}

// Builds the module-function entry for run_drc; both parameters are required.
PyMethodDef run_drc_def() {
  return function("run_drc", py_run_drc, "(cell, tech)",
                  "Run all active DRC rules from a Technology against a Cell.\n\n"
                  "Checks the cell's own shapes (not its instances) against `tech`; a technology\n"
                  "bound to the cell is not used. The result holds all violations and the list\n"
                  "of rules whose check is not implemented.");
}

}  // namespace vemra::py
