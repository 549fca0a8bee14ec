// Vertex, LayerId, CellId and Instance: immutable wrappers with
// constructors and read-only properties.
#include <fmt/format.h>

#include "classes.hpp"
#include "errors/stop.hpp"

namespace vemra::py {
namespace {

// ---- Vertex ----

PyObject* vertex_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Both coordinates are required. The count of 2 gives no defaults.
  static constexpr Signature sig{"Vertex.__new__()", {"x", "y"}, 2};
  return function_call(sig, args, kwargs, [&](Args& a) {
    auto x = a.get<int32_t>(0);
    auto y = a.get<int32_t>(1);
    return new_object(type, Vertex{x, y});
  });
}

PyObject* vertex_x(PyObject* self, void*) {
  return shared_getter<Vertex>(self, [](const Vertex& v) { return to_py(v.x); });
}

PyObject* vertex_y(PyObject* self, void*) {
  return shared_getter<Vertex>(self, [](const Vertex& v) { return to_py(v.y); });
}

PyTypeObject* make_vertex() {
  return make_class<Vertex>({
      .name = "Vertex",
      .text_signature = "(x, y)",
      .doc = "Represents a 2D point with integer coordinates.",
      .constructor = vertex_new,
      .properties = {property("x", vertex_x, nullptr, "X coordinate (DBU)."),
                     property("y", vertex_y, nullptr, "Y coordinate (DBU).")},
  });
}

// ---- LayerId ----

PyObject* layer_id_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Only `layer` is required, so datatype defaults to 0 through get_or. For example, LayerId(5)
  // becomes (5,0) and LayerId(5, 2) becomes (5,2).
  static constexpr Signature sig{"LayerId.__new__()", {"layer", "datatype"}, 1};
  return function_call(sig, args, kwargs, [&](Args& a) {
    auto layer = a.get<uint16_t>(0);
    auto datatype = a.get_or<uint16_t>(1, 0);
    return new_object(type, LayerId{layer, datatype});
  });
}

PyObject* layer_id_drawing(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"LayerId.drawing()", {"layer"}, 1};
  // This accepts only the layer and always uses datatype 0, so it matches LayerId(layer).
  return function_call(sig, args, nargs, kwnames, [&](Args& a) { return wrap(LayerId{a.get<uint16_t>(0), 0}); });
}

PyObject* layer_id_layer(PyObject* self, void*) {
  return shared_getter<LayerId>(self, [](const LayerId& v) { return to_py(v.layer); });
}

PyObject* layer_id_datatype(PyObject* self, void*) {
  return shared_getter<LayerId>(self, [](const LayerId& v) { return to_py(v.datatype); });
}

PyTypeObject* make_layer_id() {
  return make_class<LayerId>({
      .name = "LayerId",
      .text_signature = "(layer, datatype=0)",
      .constructor = layer_id_new,
      .methods = {static_method("drawing", layer_id_drawing, "(layer)",
                                "Convenience constructor for the default \"drawing\" purpose (datatype=0).")},
      .properties = {property("layer", layer_id_layer, nullptr, "GDSII layer number."),
                     property("datatype", layer_id_datatype, nullptr, "GDSII datatype (purpose number).")},
  });
}

// ---- CellId ----

PyObject* cell_id_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static constexpr Signature sig{"CellId.__new__()", {"id"}, 1};
  return function_call(sig, args, kwargs, [&](Args& a) {
    // The id is read as 64 bits so that a number too large for the handle reaches the explicit
    // check below with its own message.
    auto n = a.get<uint64_t>(0);
    // 0xFFFFFFFF is the largest unsigned 32-bit value. For example, 4294967295 passes and
    // 4294967296 goes to vemra::stop.
    if (n > 0xFFFFFFFFull) {
      vemra::stop(fmt::format("CellId number {} does not fit in an unsigned 32-bit handle", n));
    }
    // The cast is lossless here because the check above has already bounded n.
    return new_object(type, CellId::id(static_cast<uint32_t>(n)));
  });
}

// CellId is registered with no properties or methods in this file.
PyTypeObject* make_cell_id() {
  return make_class<CellId>({
      .name = "CellId",
      .text_signature = "(id)",
      .constructor = cell_id_new,
  });
}

// ---- Instance ----

PyObject* instance_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // All five parameters are required.
  static constexpr Signature sig{"Instance.__new__()", {"name", "cell_id", "x", "y", "orientation"}, 5};
  return function_call(sig, args, kwargs, [&](Args& a) {
    auto name = a.get<std::string>(0);
    auto cell_id = a.get<CellId>(1);
    auto x = a.get<int32_t>(2);
    auto y = a.get<int32_t>(3);
    auto orientation = a.get<Orientation>(4);
    // x, y and orientation are packed into the Translate. Only name, x and y get properties below,
    // so cell_id and orientation are not read back here.
    return new_object(type, Instance{std::move(name), cell_id, Translate{x, y, orientation}});
  });
}

PyObject* instance_name(PyObject* self, void*) {
  return shared_getter<Instance>(self, [](const Instance& v) { return to_py(v.name); });
}

PyObject* instance_x(PyObject* self, void*) {
  return shared_getter<Instance>(self, [](const Instance& v) { return to_py(v.translate.x); });
}

PyObject* instance_y(PyObject* self, void*) {
  return shared_getter<Instance>(self, [](const Instance& v) { return to_py(v.translate.y); });
}

PyTypeObject* make_instance() {
  return make_class<Instance>({
      .name = "Instance",
      .text_signature = "(name, cell_id, x, y, orientation)",
      .constructor = instance_new,
      .properties = {property("name", instance_name, nullptr, "The instance name."),
                     property("x", instance_x, nullptr, "X component of the instance's translation offset (DBU)."),
                     property("y", instance_y, nullptr, "Y component of the instance's translation offset (DBU).")},
  });
}

}  // namespace

VEMRA_PY_CLASS_ACCESSOR(Bound<Vertex>::type, make_vertex)
VEMRA_PY_CLASS_ACCESSOR(Bound<LayerId>::type, make_layer_id)
VEMRA_PY_CLASS_ACCESSOR(Bound<CellId>::type, make_cell_id)
VEMRA_PY_CLASS_ACCESSOR(Bound<Instance>::type, make_instance)

}  // namespace vemra::py
