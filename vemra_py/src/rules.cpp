// DrcRule (one rule record), RuleList (a snapshot of a technology's enabled
// rules) and the RuleList iterator, which walks its own copy.
#include <fmt/format.h>

#include <optional>

#include "binding/sequence.hpp"
#include "classes.hpp"
#include "errors/stop.hpp"
#include "project/table.hpp"
#include "project/tech_report.hpp"
#include "util/text.hpp"

namespace vemra::py {
namespace {

// ---- DrcRule ----

PyObject* layer_pair(LayerId id) {
  // Each conversion is checked before packing. PyTuple_Pack takes its own references, so the Refs
  // drop theirs and only the tuple is handed out.
  Ref layer = Ref::check(to_py(id.layer));
  Ref datatype = Ref::check(to_py(id.datatype));
  return Ref::check(PyTuple_Pack(2, layer.get(), datatype.get())).release();
}

// Every static constructor builds an Error rule with an empty description;
// it tests nothing beyond the argument conversions.
DRCRule make_rule(std::string name, RuleKind kind, RuleScope scope) {
  // The fields in order are name, empty description, kind, scope and Error severity.
  return DRCRule{std::move(name), std::string(), kind, scope, Severity::Error};
}

// The static constructors: a name, one layer (intra, three parameters) or
// two (inter, four), and the amount that `kind` turns into the rule's kind,
// converted in that order.
template <class Kind>
PyObject* static_rule(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Kind kind) {
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    // Four parameters mean an inter-layer rule (min_spacing_inter, min_enclosure), three a
    // single-layer one; nothing else separates them.
    const bool inter = sig.params.size() == 4;
    auto name = a.get<std::string>(0);
    auto layer = a.get<LayerId>(1);
    std::optional<LayerId> other;
    if (inter) other = a.get<LayerId>(2);
    // The amount is last: index 3 for inter, 2 for intra. For example, min_enclosure("e", outer,
    // inner, 5) gives inter(outer, inner) and min_enclosure(5).
    auto amount = a.get<uint32_t>(inter ? 3 : 2);
    // The first layer is always the primary one, so for min_enclosure the outer layer is primary
    // and the inner is other.
    RuleScope scope = other ? RuleScope::inter(layer, *other) : RuleScope::intra(layer);
    return wrap(make_rule(std::move(name), kind(amount), scope));
  });
}

PyObject* rule_min_width(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"DrcRule.min_width()", {"name", "layer", "threshold_dbu"}, 3};
  return static_rule(sig, args, nargs, kwnames, RuleKind::min_width);
}

PyObject* rule_min_spacing_intra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"DrcRule.min_spacing_intra()", {"name", "layer", "threshold_dbu"}, 3};
  return static_rule(sig, args, nargs, kwnames, RuleKind::min_spacing);
}

PyObject* rule_min_spacing_inter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"DrcRule.min_spacing_inter()", {"name", "layer", "other", "threshold_dbu"}, 4};
  // The same kind as min_spacing_intra; only the two-layer scope differs.
  return static_rule(sig, args, nargs, kwnames, RuleKind::min_spacing);
}

PyObject* rule_min_enclosure(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"DrcRule.min_enclosure()", {"name", "outer", "inner", "amount_dbu"}, 4};
  return static_rule(sig, args, nargs, kwnames, RuleKind::min_enclosure);
}

PyObject* rule_name(PyObject* self, void*) {
  // Each getter reads the rule under a shared borrow of the object and builds a new Python value.
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return to_py(r.name); });
}

PyObject* rule_kind_name(PyObject* self, void*) {
  // The variant's tag name, such as MinWidth, not the rule's own name.
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return to_py(std::string(variant_name(r.kind.tag()))); });
}

PyObject* rule_threshold_dbu(PyObject* self, void*) {
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return to_py(r.kind.threshold()); });
}

PyObject* rule_area_threshold_dbu2(PyObject* self, void*) {
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return to_py(r.kind.area()); });
}

PyObject* rule_primary_layer_id(PyObject* self, void*) {
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return layer_pair(r.scope.layer()); });
}

PyObject* rule_other_layer_id(PyObject* self, void*) {
  return shared_getter<DRCRule>(self, [](const DRCRule& r) -> PyObject* {
    auto other = r.scope.other();
    // Single-layer rules have no second layer and give None.
    if (!other) Py_RETURN_NONE;
    return layer_pair(*other);
  });
}

PyObject* rule_severity(PyObject* self, void*) {
  // The severity's debug text, as a string.
  return shared_getter<DRCRule>(self, [](const DRCRule& r) { return to_py(std::string(debug_text(r.severity))); });
}

PyObject* rule_repr(PyObject* self) {
  return text_slot<DRCRule>(self, [](const DRCRule& r) {
    // Only the primary layer is shown: an inter-layer rule's other layer is left out of the repr.
    LayerId layer = r.scope.layer();
    return fmt::format("DrcRule({}, kind={}, layer={}:{})", quoted(r.name), variant_name(r.kind.tag()), layer.layer,
                       layer.datatype);
  });
}

PyTypeObject* make_drc_rule() {
  return make_class<DRCRule>({
      .name = "DrcRule",
      .doc = "A DRC rule from the technology file.\n\n"
             "Also built in code with the static constructors `min_width`,\n"
             "`min_spacing_intra`, `min_spacing_inter` and `min_enclosure`, and passed\n"
             "to `Technology.add_rule`. Every rule object holds its own copy.",
      .methods =
          {
              static_method("min_width", rule_min_width, "(name, layer, threshold_dbu)",
                            "Build a MinWidth rule for a single layer.\n\n"
                            "Severity Error, empty description."),
              static_method("min_spacing_intra", rule_min_spacing_intra, "(name, layer, threshold_dbu)",
                            "Build a same-layer MinSpacing rule (shapes on the same layer must be at\n"
                            "least `threshold_dbu` apart)."),
              static_method("min_spacing_inter", rule_min_spacing_inter, "(name, layer, other, threshold_dbu)",
                            "Build a cross-layer MinSpacing rule between two different layers.\n\n"
                            "The pair is unordered: the rule binds `layer` to `other` and back."),
              static_method("min_enclosure", rule_min_enclosure, "(name, outer, inner, amount_dbu)",
                            "Build a MinEnclosure rule: `outer` must enclose `inner` by at least\n"
                            "`amount_dbu` on every side."),
          },
      .properties =
          {
              property("name", rule_name),
              property("kind_name", rule_kind_name, nullptr,
                       "String tag of the rule kind, e.g. \"MinWidth\", \"MinSpacing\", \"MinEnclosure\"."),
              property("threshold_dbu", rule_threshold_dbu, nullptr,
                       "Threshold in DBU for length-based rules; None for area/grid/angle rules.\n\n"
                       "GridAlignment rules give their grid and Angle rules their multiple in\n"
                       "degrees here; only MinArea rules give None."),
              property("area_threshold_dbu2", rule_area_threshold_dbu2, nullptr,
                       "Area threshold in DBU² (only set for MinArea rules)."),
              property("primary_layer_id", rule_primary_layer_id, nullptr,
                       "Primary layer ID that this rule applies to.\n\n"
                       "A `(layer, datatype)` tuple; the enclosing layer of a MinEnclosure rule."),
              property("other_layer_id", rule_other_layer_id, nullptr,
                       "Secondary layer ID (only for inter-layer rules like MinEnclosure, MinSpacing between "
                       "layers).\n\n"
                       "A `(layer, datatype)` tuple, or None for a single-layer rule."),
              property("severity", rule_severity),
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&rule_repr)}},
  });
}

// ---- RuleList ----

struct RuleListItems {
  // The list's length is the number of rules stored.
  static size_t size(const PyRuleListValue& l) { return l.rules.size(); }
  // Each access wraps a new DrcRule from the stored rule, so changing the returned object leaves
  // the list as it was.
  static PyObject* at(const PyRuleListValue& l, size_t position) { return wrap(l.rules[position]); }
};
using RuleListSlots = SequenceSlots<PyRuleListValue, RuleListItems, IndexKind::Signed>;

PyObject* rule_list_iter(PyObject* self) {
  return guarded<PyObject*>(nullptr, [&] {
    return with_shared<PyRuleListValue>(self, [](const PyRuleListValue& l) {
      // Built from the list's rules with position 0, under a shared borrow of the list that ends
      // when this returns.
      return wrap(PyRuleListIterValue{l.rules, 0});
    });
  });
}

PyObject* rule_list_repr(PyObject* self) {
  // For example, a list of three rules gives "RuleList(3 rules)".
  return text_slot<PyRuleListValue>(
      self, [](const PyRuleListValue& l) { return fmt::format("RuleList({} rules)", l.rules.size()); });
}

PyObject* rule_list_str(PyObject* self) {
  return text_slot<PyRuleListValue>(self, [](const PyRuleListValue& l) {
    // An empty list prints the same text as its repr instead of an empty table.
    if (l.rules.empty()) return std::string("RuleList(0 rules)");
    // Printed for a person: fitted to the terminal when there is one.
    return format_rules_table(l.rules, l.layer_names, true, stdout_terminal_width());
  });
}

PyTypeObject* make_rule_list() {
  // The sequence slots (len and signed indexing) are merged with iter, repr and str.
  return make_class<PyRuleListValue>({
      .name = "RuleList",
      .doc = "A sequence of DRC rules with pretty-printed table output.\n\n"
             "Returned by `technology.active_rules`: a snapshot of the enabled rules.\n"
             "Supports `len()`, indexing (negative indexes count from the end) and\n"
             "iteration; each access gives a new `DrcRule` copy. `print(rules)` renders\n"
             "a table with rule name, kind, layer, value and severity.",
      .slots = with_slots(RuleListSlots::slots(), {{Py_tp_iter, reinterpret_cast<void*>(&rule_list_iter)},
                                                   {Py_tp_repr, reinterpret_cast<void*>(&rule_list_repr)},
                                                   {Py_tp_str, reinterpret_cast<void*>(&rule_list_str)}}),
  });
}

// ---- PyRuleListIter ----

PyObject* rule_iter_self(PyObject* self) {
  return guarded<PyObject*>(nullptr, [&] {
    // The borrow is held only for this call; the iterator hands back itself with a new reference.
    SharedBorrow borrow(as_object<PyRuleListIterValue>(self));
    return Py_NewRef(self);
  });
}

// Null without an error set ends the iteration.
PyObject* rule_iter_next(PyObject* self) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    return with_exclusive<PyRuleListIterValue>(self, [](PyRuleListIterValue& it) -> PyObject* {
      // Position only grows, so an exhausted iterator keeps returning null on later calls.
      if (it.position >= it.rules.size()) return nullptr;
      // Wrapped before the position moves: if wrapping raises, the same rule is tried again on the
      // next call.
      PyObject* rule = wrap(it.rules[it.position]);
      ++it.position;
      return rule;
    });
  });
}

PyTypeObject* make_rule_list_iter() {
  // No doc string and no methods; it is only reached through RuleList iteration.
  return make_class<PyRuleListIterValue>({
      .name = "PyRuleListIter",
      .slots = {{Py_tp_iter, reinterpret_cast<void*>(&rule_iter_self)},
                {Py_tp_iternext, reinterpret_cast<void*>(&rule_iter_next)}},
  });
}

}  // namespace

// Each type is built by its make_ function when its accessor is asked for it.
VEMRA_PY_CLASS_ACCESSOR(Bound<DRCRule>::type, make_drc_rule)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyRuleListValue>::type, make_rule_list)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyRuleListIterValue>::type, make_rule_list_iter)

}  // namespace vemra::py
