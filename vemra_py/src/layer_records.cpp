// LayerStyle, which scripts build and hand to Technology.add_layer_def, and
// the read-only snapshots LayerDef, ViaLayer and ElectricalParameter, which
// Technology builds from its layer records.
#include <fmt/format.h>

#include "classes.hpp"
#include "util/text.hpp"

namespace vemra::py {
namespace {

// ---- LayerStyle ----

PyObject* layer_style_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // All six parameters are required, by position or keyword, and none of them sets alpha.
  static constexpr Signature sig{"LayerStyle.__new__()", {"r", "g", "b", "visible", "fill", "name"}, 6};
  return function_call(sig, args, kwargs, [&](Args& a) {
    // Every argument is converted before the style is built, so a bad one raises before any object
    // exists.
    auto r = a.get<uint8_t>(0);
    auto g = a.get<uint8_t>(1);
    auto b = a.get<uint8_t>(2);
    auto visible = a.get<bool>(3);
    auto fill = a.get<FillStyle>(4);
    auto name = a.get<std::string>(5);
    // Styles built from Python are always opaque.
    return new_object(type, LayerStyle{std::move(name), Rgba{r, g, b, 255}, visible, fill});
  });
}

// The class registers only a constructor and a text signature; no properties, methods or repr
// slots are given in this table, so nothing here reads a LayerStyle's fields back to Python.
PyTypeObject* make_layer_style() {
  return make_class<LayerStyle>({
      .name = "LayerStyle",
      .text_signature = "(r, g, b, visible, fill, name)",
      .constructor = layer_style_new,
  });
}

// ---- LayerDef ----

PyObject* layer_def_layer(PyObject* self, void*) {
  // Each LayerDef getter takes a shared hold on the payload and converts one field; the payload
  // holds plain copies and refers to no technology, so a snapshot keeps its values after the
  // technology changes.
  return shared_getter<PyLayerDefValue>(self, [](const PyLayerDefValue& d) { return to_py(d.layer); });
}

PyObject* layer_def_datatype(PyObject* self, void*) {
  return shared_getter<PyLayerDefValue>(self, [](const PyLayerDefValue& d) { return to_py(d.datatype); });
}

PyObject* layer_def_name(PyObject* self, void*) {
  return shared_getter<PyLayerDefValue>(self, [](const PyLayerDefValue& d) { return to_py(d.name); });
}

PyObject* layer_def_abbrev(PyObject* self, void*) {
  return shared_getter<PyLayerDefValue>(self, [](const PyLayerDefValue& d) { return to_py(d.abbrev); });
}

PyObject* layer_def_repr(PyObject* self) {
  return text_slot<PyLayerDefValue>(self, [](const PyLayerDefValue& d) {
    // repr passes both strings through quoted so they read as string literals, while str prints
    // them bare.
    return fmt::format("LayerDef(layer={}, datatype={}, name={}, abbrev={})", d.layer, d.datatype, quoted(d.name),
                       quoted(d.abbrev));
  });
}

PyObject* layer_def_str(PyObject* self) {
  return text_slot<PyLayerDefValue>(self, [](const PyLayerDefValue& d) {
    // For name M1, layer 10, datatype 0 and abbreviation m1, str gives "M1 (10:0, abbrev=m1)".
    return fmt::format("{} ({}:{}, abbrev={})", d.name, d.layer, d.datatype, d.abbrev);
  });
}

// repr and str are set as raw type slots, since they are neither properties nor methods.
PyTypeObject* make_layer_def() {
  return make_class<PyLayerDefValue>({
      .name = "LayerDef",
      .properties = {property("layer", layer_def_layer), property("datatype", layer_def_datatype),
                     property("name", layer_def_name), property("abbrev", layer_def_abbrev)},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&layer_def_repr)},
                {Py_tp_str, reinterpret_cast<void*>(&layer_def_str)}},
  });
}

// ---- ViaLayer ----

PyObject* via_layer_bottom(PyObject* self, void*) {
  // The three via getters return layer numbers only, because the payload carries no datatypes.
  return shared_getter<PyViaLayerValue>(self, [](const PyViaLayerValue& v) { return to_py(v.bottom); });
}

PyObject* via_layer_cut(PyObject* self, void*) {
  return shared_getter<PyViaLayerValue>(self, [](const PyViaLayerValue& v) { return to_py(v.cut); });
}

PyObject* via_layer_top(PyObject* self, void*) {
  return shared_getter<PyViaLayerValue>(self, [](const PyViaLayerValue& v) { return to_py(v.top); });
}

PyObject* via_layer_repr(PyObject* self) {
  return text_slot<PyViaLayerValue>(self, [](const PyViaLayerValue& v) {
    // For bottom 1, cut 2 and top 3 this prints "ViaLayer(bottom=1, cut=2, top=3)".
    return fmt::format("ViaLayer(bottom={}, cut={}, top={})", v.bottom, v.cut, v.top);
  });
}

PyTypeObject* make_via_layer() {
  return make_class<PyViaLayerValue>({
      .name = "ViaLayer",
      .properties = {property("bottom", via_layer_bottom), property("cut", via_layer_cut),
                     property("top", via_layer_top)},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&via_layer_repr)}},
  });
}

// ---- ElectricalParameter ----

PyObject* electrical_kind(PyObject* self, void*) {
  // The kind reaches Python as the text that name_of gives for it, copied into a std::string
  // before conversion, not as an enum object.
  return shared_getter<PyElectricalParameterValue>(
      self, [](const PyElectricalParameterValue& p) { return to_py(std::string(name_of(p.kind))); });
}

PyObject* electrical_layer(PyObject* self, void*) {
  return shared_getter<PyElectricalParameterValue>(self,
                                                   [](const PyElectricalParameterValue& p) { return to_py(p.layer); });
}

PyObject* electrical_value(PyObject* self, void*) {
  return shared_getter<PyElectricalParameterValue>(self,
                                                   [](const PyElectricalParameterValue& p) { return to_py(p.value); });
}

PyObject* electrical_repr(PyObject* self) {
  return text_slot<PyElectricalParameterValue>(self, [](const PyElectricalParameterValue& p) {
    // The value goes through format_float for repr, while the value getter returns the plain
    // double.
    return fmt::format("ElectricalParameter({}, layer={}, value={})", name_of(p.kind), p.layer, format_float(p.value));
  });
}

PyTypeObject* make_electrical_parameter() {
  return make_class<PyElectricalParameterValue>({
      .name = "ElectricalParameter",
      .properties = {property("kind", electrical_kind), property("layer", electrical_layer),
                     property("value", electrical_value)},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&electrical_repr)}},
  });
}

}  // namespace

// Each accessor pairs a payload type's Bound<...>::type with the maker above that builds its
// class.
VEMRA_PY_CLASS_ACCESSOR(Bound<LayerStyle>::type, make_layer_style)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyLayerDefValue>::type, make_layer_def)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyViaLayerValue>::type, make_via_layer)
VEMRA_PY_CLASS_ACCESSOR(Bound<PyElectricalParameterValue>::type, make_electrical_parameter)

}  // namespace vemra::py
