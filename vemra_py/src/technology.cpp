// Technology: layers with styles, the named rule table with enable flags,
// DBU per µm and the manufacturing grid. Everything handed out is a new
// object holding a copy.
#include <fmt/format.h>

#include <algorithm>

#include "classes.hpp"
#include "project/tech_report.hpp"
#include "util/text.hpp"

namespace vemra::py {
namespace {

// An ok status does nothing. Any DrcError becomes a Python ValueError carrying the error's display
// text.
void raise_drc_error(const Status<DrcError>& status) {
  if (!status.ok()) raise(PyExc_ValueError, display_text(status.error()));
}

// ---- constructor ----

PyObject* technology_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The constructor takes no arguments and starts from a default-constructed Technology.
  static constexpr Signature sig{"Technology.__new__()", {}, 0};
  return function_call(sig, args, kwargs, [&](Args&) { return new_object(type, Technology()); });
}

// ---- methods ----

PyObject* technology_add_layer_def(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.add_layer_def()", {"layer_id", "name", "style"}, 3};
  // The borrow is exclusive because add_layer_def changes the technology. The reading methods
  // below use Borrow::Shared instead.
  return method_call<Technology, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](const Args& a, Technology& t) {
    auto layer_id = a.get<LayerId>(0);
    auto name = a.get<std::string>(1);
    auto style = a.get<LayerStyle>(2);
    // The name and style are moved in because they are not used afterwards.
    t.add_layer_def(layer_id, std::move(name), std::move(style));
    Py_RETURN_NONE;
  });
}

PyObject* technology_min_width(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.min_width()", {"layer"}, 1};
  return method_call<Technology, Borrow::Shared>(
      sig, self, args, nargs, kwnames,
      [](const Args& a, const Technology& t) { return to_py(t.min_width(a.get<LayerId>(0))); });
}

PyObject* technology_min_spacing(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The parameters are named `a` and `b`. Inside the lambda, `a` is the Args object, and the two
  // layers are read by position 0 and 1.
  static constexpr Signature sig{"Technology.min_spacing()", {"a", "b"}, 2};
  return method_call<Technology, Borrow::Shared>(sig, self, args, nargs, kwnames,
                                                 [](const Args& a, const Technology& t) {
                                                   auto first = a.get<LayerId>(0);
                                                   auto second = a.get<LayerId>(1);
                                                   return to_py(t.min_spacing(first, second));
                                                 });
}

PyObject* technology_min_enclosure(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The order is outer then inner. Swapping them asks for a different rule.
  static constexpr Signature sig{"Technology.min_enclosure()", {"outer", "inner"}, 2};
  return method_call<Technology, Borrow::Shared>(sig, self, args, nargs, kwnames,
                                                 [](const Args& a, const Technology& t) {
                                                   auto outer = a.get<LayerId>(0);
                                                   auto inner = a.get<LayerId>(1);
                                                   return to_py(t.min_enclosure(outer, inner));
                                                 });
}

PyObject* technology_layer_abbrev(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.layer_abbrev()", {"layer_id"}, 1};
  return method_call<Technology, Borrow::Shared>(sig, self, args, nargs, kwnames,
                                                 [](const Args& a, const Technology& t) -> PyObject* {
                                                   // A missing abbreviation gives None. A present one
                                                   // is copied into a std::string before conversion.
                                                   auto abbrev = t.layer_abbrev(a.get<LayerId>(0));
                                                   if (!abbrev) Py_RETURN_NONE;
                                                   return to_py(std::string(*abbrev));
                                                 });
}

PyObject* technology_all_rules(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.all_rules()", {}, 0};
  return method_call<Technology, Borrow::Shared>(sig, self, args, nargs, kwnames, [](const Args&, const Technology& t) {
    const std::vector<RuleEntry>& entries = t.rules();
    // The list is created at full size, and each index from 0 to size-1 is filled exactly once in
    // the loop.
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i) {
      Ref rule(wrap(entries[i].rule));
      Ref enabled(to_py(entries[i].enabled));
      // PyList_SET_ITEM steals a reference, so the packed tuple is released into the list.
      // PyTuple_Pack adds its own references, so `rule` and `enabled` still drop theirs at the end
      // of the iteration.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      Ref::check(PyTuple_Pack(2, rule.get(), enabled.get())).release());
    }
    // Each item is a (rule, enabled) tuple in table order, and disabled rules are included.
    return list.release();
  });
}

PyObject* technology_add_rule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.add_rule()", {"rule"}, 1};
  return method_call<Technology, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](const Args& a, Technology& t) {
    // This is a duplicate-name failure, per the doc string; any failed status from add_rule
    // surfaces as ValueError.
    raise_drc_error(t.add_rule(a.get<DRCRule>(0)));
    Py_RETURN_NONE;
  });
}

PyObject* technology_disable_rule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.disable_rule()", {"name"}, 1};
  return method_call<Technology, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](const Args& a, Technology& t) {
    // The rule is looked up by name, and a failed status becomes ValueError. enable_rule below
    // follows the same pattern.
    raise_drc_error(t.disable_rule(a.get<std::string>(0)));
    Py_RETURN_NONE;
  });
}

PyObject* technology_enable_rule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.enable_rule()", {"name"}, 1};
  return method_call<Technology, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](const Args& a, Technology& t) {
    raise_drc_error(t.enable_rule(a.get<std::string>(0)));
    Py_RETURN_NONE;
  });
}

PyObject* technology_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // No parameter is required, so `color` is optional. get_or defaults it to true, which means
  // report() gives coloured text and report(color=False) gives plain text.
  static constexpr Signature sig{"Technology.report()", {"color"}, 0};
  return method_call<Technology, Borrow::Shared>(
      sig, self, args, nargs, kwnames,
      [](const Args& a, const Technology& t) { return to_py(t.report(a.get_or<bool>(0, true))); });
}

PyObject* technology_summary(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Technology.summary()", {}, 0};
  return method_call<Technology, Borrow::Shared>(sig, self, args, nargs, kwnames,
                                                 [](const Args&, const Technology& t) { return to_py(t.summary()); });
}

// ---- properties ----

PyObject* technology_get_dbu_per_um(PyObject* self, void*) {
  // dbu_per_um is the only Technology property registered with a setter. All the others are
  // read-only.
  return shared_getter<Technology>(self, [](const Technology& t) { return to_py(t.dbu_per_um); });
}

int technology_set_dbu_per_um(PyObject* self, PyObject* value, void*) {
  // converted_setter turns `value` into a uint32_t before the lambda stores it. The string "value"
  // is the label it is given for that argument.
  return converted_setter<Technology, uint32_t>(self, value, "value",
                                                [](Technology& t, uint32_t dbu) { t.dbu_per_um = dbu; });
}

PyObject* technology_drc_grid_dbu(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) { return to_py(t.drc_grid_dbu); });
}

PyObject* technology_name(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) { return to_py(t.name); });
}

PyObject* technology_layers(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) {
    std::vector<PyLayerDefValue> defs;
    // The vector is reserved to the number of layer entries, since exactly one definition is
    // pushed per entry.
    defs.reserve(t.iter_layer_info().size());
    for (const auto& [id, info] : t.iter_layer_info()) {
      auto abbrev = t.layer_abbrev(id);
      // Unlike layer_abbrev, a missing abbreviation appears here as an empty string, not None.
      defs.push_back({info.def.name, abbrev ? std::string(*abbrev) : std::string(), id.layer, id.datatype});
    }
    // This sorts by layer number and then datatype. For example, (5,0), (1,2), (1,0) become (1,0),
    // (1,2), (5,0). Being a stable sort, it keeps iteration order between entries with equal keys.
    std::stable_sort(defs.begin(), defs.end(), [](const PyLayerDefValue& x, const PyLayerDefValue& y) {
      return x.layer != y.layer ? x.layer < y.layer : x.datatype < y.datatype;
    });
    return to_py(defs);
  });
}

PyObject* technology_via_layers(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) {
    std::vector<PyViaLayerValue> vias;
    // Only the layer numbers of bottom, via and top are kept. Datatypes are dropped, and the order
    // follows iter_vias without sorting.
    for (const ViaStack& v : t.iter_vias()) vias.push_back({v.bottom.layer, v.via.layer, v.top.layer});
    return to_py(vias);
  });
}

PyObject* technology_electrical_parameters(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) {
    std::vector<PyElectricalParameterValue> params;
    // Each parameter keeps its kind, its layer number without the datatype, and its value.
    for (const auto& [id, p] : t.iter_electrical_params()) params.push_back({p.kind, id.layer, p.value});
    return to_py(params);
  });
}

// This is a snapshot: enabled rules are copied into the list by value, so a later enable_rule or
// disable_rule does not change a list already returned.
PyObject* technology_active_rules(PyObject* self, void*) {
  return shared_getter<Technology>(self, [](const Technology& t) {
    PyRuleListValue list;
    for (const RuleEntry& e : t.rules()) {
      if (e.enabled) list.rules.push_back(e.rule);
    }
    // The number-to-name map is used only for the str() table of the rule list.
    list.layer_names = layer_names_by_number(t);
    return wrap(std::move(list));
  });
}

// ---- slots ----

PyObject* technology_repr(PyObject* self) {
  // For example, repr gives Technology(...) with the name formatted by quoted().
  return text_slot<Technology>(self, [](const Technology& t) { return fmt::format("Technology({})", quoted(t.name)); });
}

PyObject* technology_str(PyObject* self) {
  // str() uses the coloured report, the same text as report() with its default argument.
  return text_slot<Technology>(self, [](const Technology& t) { return t.report(true); });
}

PyTypeObject* make_technology() {
  return make_class<Technology>({
      .name = "Technology",
      .text_signature = "()",
      .constructor = technology_new,
      .methods =
          {
              method("add_layer_def", technology_add_layer_def, "($self, layer_id, name, style)", nullptr),
              method("min_width", technology_min_width, "($self, layer)",
                     "Largest `MinWidth` rule (DBU) on `layer`, or `None` if the tech has\n"
                     "none.\n\n"
                     "A thin lookup over the technology's active rules, so that scripts take\n"
                     "the value from the technology instead of hard-coding it."),
              method("min_spacing", technology_min_spacing, "($self, a, b)",
                     "Largest `MinSpacing` rule (DBU) that applies to the pair `(a, b)`.\n\n"
                     "When `a == b`, matches intra-layer spacing; otherwise inter-layer.\n"
                     "The pair is unordered; `None` when no enabled rule matches."),
              method("min_enclosure", technology_min_enclosure, "($self, outer, inner)",
                     "Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`.\n\n"
                     "The order matters; `None` when no enabled rule matches."),
              method("layer_abbrev", technology_layer_abbrev, "($self, layer_id)", nullptr),
              method("all_rules", technology_all_rules, "($self)", nullptr),
              method("add_rule", technology_add_rule, "($self, rule)",
                     "Add a DRC rule to this technology.\n\n"
                     "Build the rule with a static constructor of `DrcRule`, for example\n"
                     "`DrcRule.min_spacing_intra` or `DrcRule.min_enclosure`, then pass it\n"
                     "here. The rule is copied and enabled; a name already taken raises\n"
                     "ValueError."),
              method("disable_rule", technology_disable_rule, "($self, name)", nullptr),
              method("enable_rule", technology_enable_rule, "($self, name)", nullptr),
              method("report", technology_report, "($self, color=True)",
                     "Full detailed report — all sections, aligned tables, optional ANSI colour.\n\n"
                     "This is what `print(tech)` produces; `color=False` gives plain text."),
              method("summary", technology_summary, "($self)",
                     "Compact one-page summary: counts per section with property hints."),
          },
      .properties =
          {
              property("dbu_per_um", technology_get_dbu_per_um, technology_set_dbu_per_um),
              property("drc_grid_dbu", technology_drc_grid_dbu),
              property("name", technology_name),
              property("layers", technology_layers, nullptr,
                       "All registered layers as `LayerDef` objects.\n\n"
                       "Sorted by layer number, then datatype."),
              property("via_layers", technology_via_layers),
              property("electrical_parameters", technology_electrical_parameters),
              property("active_rules", technology_active_rules),
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&technology_repr)},
                {Py_tp_str, reinterpret_cast<void*>(&technology_str)}},
  });
}

}  // namespace

VEMRA_PY_CLASS_ACCESSOR(Bound<Technology>::type, make_technology)

}  // namespace vemra::py
