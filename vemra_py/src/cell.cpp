// The Cell class: a core cell with an optional bound technology.
#include "cell.hpp"

#include <fmt/format.h>

#include "binding/variant_arg.hpp"
#include "classes.hpp"
#include "insertion.hpp"
#include "placement.hpp"
#include "util/text.hpp"

namespace vemra::py {

// LayerId is tried before str, so a value both could accept becomes an Id; when both refuse, the
// TypeError lists each refusal.
LayerArg Converter<LayerArg>::from(PyObject* o) {
  LayerArg out;
  extract_variant("LayerArg", {{"Id", [&] { out.value = from_py<LayerId>(o); }},
                               {"Name", [&] { out.value = from_py<std::string>(o); }}});
  return out;
}

// Ids pass through without a technology; only names need one, and an unknown name raises
// ValueError rather than creating a layer.
LayerId resolve_layer(const PyCellValue& cell, const LayerArg& layer) {
  if (const auto* id = std::get_if<LayerId>(&layer.value)) return *id;
  const auto& name = std::get<std::string>(layer.value);
  if (!cell.tech) {
    raise(PyExc_ValueError,
          fmt::format("cannot resolve layer name {}: attach a Technology first via cell.attach_tech(tech) or "
                      "Cell(name, tech=tech)",
                      quoted(name)));
  }
  auto found = cell.tech->layer_id(name);
  if (!found) raise(PyExc_ValueError, fmt::format("layer {} not found in the attached Technology", quoted(name)));
  return *found;
}

// Returns a new reference that the caller must release: the argument itself when it is a Library,
// otherwise its `_inner` attribute, which must be a Library; a missing attribute propagates the
// lookup error.
PyObject* library_object(PyObject* library) {
  if (is_instance<Library>(library)) return Py_NewRef(library);
  Ref inner = Ref::check(PyObject_GetAttrString(library, "_inner"));
  // The check is exact type identity, the same test is_instance uses everywhere else.
  if (!is_instance<Library>(inner.get())) raise_cannot_convert(inner.get(), "Library");
  return inner.release();
}

namespace {

// The tech argument is optional; when given, it is converted and moved into the new value next to
// a fresh Cell of that name.
PyObject* cell_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The trailing 1 matches the single required parameter, `name`, in the class's text signature.
  static constexpr Signature sig{"Cell.__new__()", {"name", "tech"}, 1};
  return function_call(sig, args, kwargs, [&](Args& a) {
    auto name = a.get<std::string>(0);
    auto tech = a.get_optional<Technology>(1);
    return new_object(type, PyCellValue{Cell(std::move(name)), std::move(tech), true});
  });
}

// The technology is converted before it is assigned, so a refused argument leaves any earlier one
// bound; a successful call replaces it.
PyObject* cell_attach_tech(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.attach_tech()", {"tech"}, 1};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    c.tech = a.get<Technology>(0);
    Py_RETURN_NONE;
  });
}

// Exclusive because it edits the value; with no technology bound, reset does nothing.
PyObject* cell_detach_tech(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.detach_tech()", {}, 0};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args&, PyCellValue& c) {
    c.tech.reset();
    Py_RETURN_NONE;
  });
}

PyObject* cell_add_shape(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Three parameters, of which the first two are required; check may be omitted.
  static constexpr Signature sig{"Cell.add_shape()", {"layer_id", "shape", "check"}, 2};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    // Every argument is converted and the layer resolved before add_shape_inner runs, so a bad
    // shape or an unknown layer name raises with the cell unchanged.
    auto layer_arg = a.get<LayerArg>(0);
    auto shape = a.get<Shape>(1);
    // An omitted check stays empty rather than false, so it can be told apart from an explicit
    // False.
    auto check = a.get_optional<bool>(2);
    LayerId layer = resolve_layer(c, layer_arg);
    // add_shape_inner gets the resolved id and the moved shape; anything it throws reaches Python
    // through method_call's guard.
    add_shape_inner(c, layer, std::move(shape), check);
    Py_RETURN_NONE;
  });
}

PyObject* cell_add_shape_with_enclosure(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{
      "Cell.add_shape_with_enclosure()", {"inner_layer", "inner_shape", "outer_layer", "enclosure"}, 4};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto inner_arg = a.get<LayerArg>(0);
    auto inner_shape = a.get<Shape>(1);
    auto outer_arg = a.get<LayerArg>(2);
    // Taken as uint32_t, so a converted enclosure can never be negative.
    auto enclosure = a.get<uint32_t>(3);
    // Both names are resolved before the outer shape is built, so an unknown outer layer raises
    // before either insertion.
    LayerId inner = resolve_layer(c, inner_arg);
    LayerId outer = resolve_layer(c, outer_arg);
    // Built before anything is inserted, so that a box that cannot be grown
    // leaves the cell as it was.
    Shape outer_shape = enclosing_polygon(inner_shape, enclosure);
    // One insertion after the other: should the first raise, its shape stays
    // and the second is not made.
    add_shape_inner(c, inner, std::move(inner_shape), std::nullopt);
    // Both insertions pass std::nullopt, so each behaves like add_shape with check omitted.
    add_shape_inner(c, outer, std::move(outer_shape), std::nullopt);
    Py_RETURN_NONE;
  });
}

// The bound technology, or ValueError "cell.{what} requires an attached Technology".
const Technology& required_tech(const PyCellValue& c, const char* what) {
  // For what = "min_spacing" this gives "cell.min_spacing requires an attached Technology".
  if (!c.tech) raise(PyExc_ValueError, fmt::format("cell.{} requires an attached Technology", what));
  return *c.tech;
}

// Layers here are LayerId only; unlike add_shape, a layer name is refused by the conversion.
PyObject* cell_min_width(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.min_width()", {"layer"}, 1};
  // A shared borrow suffices because the cell is only read; the technology check comes after
  // argument conversion, so a bad layer raises TypeError even when no technology is bound.
  return method_call<PyCellValue, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto layer = a.get<LayerId>(0);
    return to_py(required_tech(c, "min_width").min_width(layer));
  });
}

// The arguments reach the technology's min_spacing in the order given, (a, b).
PyObject* cell_min_spacing(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.min_spacing()", {"a", "b"}, 2};
  return method_call<PyCellValue, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto la = a.get<LayerId>(0);
    auto lb = a.get<LayerId>(1);
    return to_py(required_tech(c, "min_spacing").min_spacing(la, lb));
  });
}

// outer is passed first, then inner, in the order the technology's min_enclosure takes them.
PyObject* cell_min_enclosure(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.min_enclosure()", {"outer", "inner"}, 2};
  return method_call<PyCellValue, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto outer = a.get<LayerId>(0);
    auto inner = a.get<LayerId>(1);
    return to_py(required_tech(c, "min_enclosure").min_enclosure(outer, inner));
  });
}

PyObject* cell_ensure_layer(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.ensure_layer()", {"layer_id"}, 1};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto id = a.get<LayerId>(0);
    // Needs the exclusive borrow because edit_or_create may add an entry to the cell's layer
    // table.
    c.cell.layers.edit_or_create(id);
    Py_RETURN_NONE;
  });
}

// The receiver is borrowed exclusively and the library shared, so neither can change while the
// instance is added; the Ref keeps the library object alive until the call returns.
PyObject* cell_add_instance(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.add_instance()", {"instance", "library"}, 2};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto instance = a.get<Instance>(0);
    // raw(1) is the unconverted argument; the new reference from library_object is released by the
    // Ref.
    Ref lib(library_object(a.raw(1)));
    auto* lib_obj = as_object<Library>(lib.get());
    // Raises RuntimeError if the library is exclusively borrowed at this moment.
    SharedBorrow lib_borrow(lib_obj);
    c.cell.add_instance(std::move(instance), lib_obj->value);
    Py_RETURN_NONE;
  });
}

PyObject* cell_get_layers(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.get_layers()", {}, 0};
  return method_call<PyCellValue, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args&, PyCellValue& c) {
    std::vector<LayerId> ids;
    // The ids come out in the iteration order of the cell's layer table.
    ids.reserve(c.cell.layers.size());
    for (const auto& [id, layer] : c.cell.layers) ids.push_back(id);
    return to_py(ids);
  });
}

PyObject* cell_get_shapes_on_layer(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Cell.get_shapes_on_layer()", {"layer_id"}, 1};
  return method_call<PyCellValue, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    auto id = a.get<LayerId>(0);
    const Layer* layer = c.cell.get_layer(id);
    // An id with no layer in the cell yields an empty list, not an error.
    return to_py(layer ? layer->shapes : std::vector<Shape>{});
  });
}

PyObject* cell_get_auto_check(PyObject* self, void*) {
  return shared_getter<PyCellValue>(self, [](const PyCellValue& c) { return to_py(c.auto_check); });
}

// A non-bool raises a TypeError naming `on`, and deleting raises AttributeError; in either case
// auto_check keeps its value.
int cell_set_auto_check(PyObject* self, PyObject* value, void*) {
  return converted_setter<PyCellValue, bool>(self, value, "on", [](PyCellValue& c, bool on) { c.auto_check = on; });
}

// Read-only: the property is registered with no setter.
PyObject* cell_has_tech(PyObject* self, void*) {
  return shared_getter<PyCellValue>(self, [](const PyCellValue& c) { return to_py(c.tech.has_value()); });
}

// get_layers and get_shapes_on_layer carry a signature but null prose, so signature_doc leaves the
// prose part of their doc text empty.
PyTypeObject* make_cell() {
  return make_class<PyCellValue>({
      .name = "Cell",
      .text_signature = "(name, tech=None)",
      .constructor = cell_new,
      .methods =
          {
              method("attach_tech", cell_attach_tech, "($self, tech)",
                     "Bind a Technology so subsequent `add_shape` calls run a DRC check and\n"
                     "warn on any newly-introduced violation.\n\nThe cell keeps its own copy of `tech`."),
              method("detach_tech", cell_detach_tech, "($self)",
                     "Remove the bound technology; future `add_shape` calls skip DRC checks."),
              method("add_shape", cell_add_shape, "($self, layer_id, shape, check=None)",
                     "Adds a shape.\n\n`layer_id` is a LayerId or a layer name resolved through the bound\n"
                     "technology. With a technology attached and `check` unset or true the method\n"
                     "runs DRC before and after and emits a Python `UserWarning` for each violation\n"
                     "the new shape introduces. The shape stays added when a warning raises (for\n"
                     "example under `warnings.simplefilter(\"error\")`); a check that cannot\n"
                     "complete raises and leaves the cell unchanged.\n"
                     "`check=False` serves bulk loading (for example a GDS import), where one\n"
                     "`run_drc` after loading is cheaper than a check per shape."),
              method("min_width", cell_min_width, "($self, layer)",
                     "Largest `MinWidth` rule (DBU) for `layer`, pulled from the attached\ntechnology.\n\n"
                     "Raises ValueError without a technology; a shortcut for the technology's own\n"
                     "`min_width` when a cell is at hand."),
              method("min_spacing", cell_min_spacing, "($self, a, b)",
                     "Largest `MinSpacing` rule (DBU) for the layer pair `(a, b)`.\n\n"
                     "Raises ValueError without a technology."),
              method("min_enclosure", cell_min_enclosure, "($self, outer, inner)",
                     "Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`.\n\n"
                     "Raises ValueError without a technology."),
              method("ensure_layer", cell_ensure_layer, "($self, layer_id)",
                     "Ensures a layer with `layer_id` exists in the cell (empty if new).\n\n"
                     "Useful to have a layer entry before any shape arrives, for instance before\n"
                     "a layer's interaction regions are built."),
              place_relative_def(),
              method("add_instance", cell_add_instance, "($self, instance, library)",
                     "Add an instance to the cell.\n\n`library` may be a `Library` object or a Python wrapper "
                     "object that holds\na `Library` in its `_inner` attribute."),
              place_instance_relative_def(),
              method("add_shape_with_enclosure", cell_add_shape_with_enclosure,
                     "($self, inner_layer, inner_shape, outer_layer, enclosure)",
                     "Add `inner_shape` on `inner_layer` and automatically surround it with a\n"
                     "rectangle on `outer_layer` expanded by `enclosure` DBU on every side.\n\n"
                     "Places a via together with its enclosing metal in one call. The outer shape\n"
                     "is a four-vertex polygon around the inner shape's box (a path's padded box).\n"
                     "Each insertion is checked like `add_shape` with `check` unset, the inner\n"
                     "one first: should it raise, the inner shape stays and the outer one is not\n"
                     "added; should the outer one's warning raise, both stay. A box that would\n"
                     "leave the 32-bit coordinate range raises OverflowError before anything is\n"
                     "added."),
              method("get_layers", cell_get_layers, "($self)", nullptr),
              method("get_shapes_on_layer", cell_get_shapes_on_layer, "($self, layer_id)", nullptr),
          },
      .properties = {property("auto_check", cell_get_auto_check, cell_set_auto_check,
                              "Toggles automatic DRC checking for `add_shape`.\n\n"
                              "The per-call `check` argument still overrides it."),
                     property("has_tech", cell_has_tech, nullptr, "Whether a Technology is bound.")},
  });
}

}  // namespace

// Defines Bound<PyCellValue>::type(), which builds the Cell class on first use and tries again
// after a failed build.
VEMRA_PY_CLASS_ACCESSOR(Bound<PyCellValue>::type, make_cell)

}  // namespace vemra::py
