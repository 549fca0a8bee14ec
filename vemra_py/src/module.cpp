// The module entry: one module object per process, bound to the first
// interpreter that imports it, filled in a fixed order.
#include <atomic>
#include <vector>

#include "classes.hpp"
#include "functions.hpp"

namespace vemra::py {
namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_core",
    "",  // __doc__ is the empty string, not None
    // 0 rather than -1: the interpreter then calls PyInit__core again after
    // the module was removed from sys.modules, and we hand back the same object
    // instead of a fresh copy of its namespace.
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

std::atomic<int64_t> owner_interpreter{-1};
PyObject* built_module = nullptr;

using TypeAccessor = PyTypeObject* (*)();

struct ClassEntry {
  const char* name;
  TypeAccessor type;
};

// Registration order is part of the module's interface.
const ClassEntry classes[] = {
    {"Vertex", &Bound<Vertex>::type},
    {"LayerId", &Bound<LayerId>::type},
    {"CellId", &Bound<CellId>::type},
    {"Orientation", &Bound<Orientation>::type},
    {"EndStyle", &Bound<EndStyle>::type},
    {"FillStyle", &Bound<FillStyle>::type},
    {"LayerStyle", &Bound<LayerStyle>::type},
    {"Technology", &Bound<Technology>::type},
    {"Library", &Bound<Library>::type},
    {"Cell", &Bound<PyCellValue>::type},
    {"Rectangle", &Bound<Rectangle>::type},
    {"Polygon", &Bound<Polygon>::type},
    {"Path", &Bound<Path>::type},
    {"Shape", &Bound<Shape>::type},
    {"Instance", &Bound<Instance>::type},
    {"Gap", &Bound<Gap>::type},
    {"Design", &Bound<Design>::type},
    {"SourceContext", &Bound<SourceContext>::type},
    {"DrcViolation", &Bound<PyDrcViolationValue>::type},
    {"DrcReport", &Bound<PyDrcReportValue>::type},
    {"DrcResult", &Bound<PyDrcResultValue>::type},
    {"LayerDef", &Bound<PyLayerDefValue>::type},
    {"ViaLayer", &Bound<PyViaLayerValue>::type},
    {"ElectricalParameter", &Bound<PyElectricalParameterValue>::type},
    {"DrcRule", &Bound<DRCRule>::type},
    {"RuleList", &Bound<PyRuleListValue>::type},
    {"LegalizeConfig", &Bound<LegalizeConfig>::type},
};

using FunctionDef = PyMethodDef (*)();

// Registration order is part of the module's interface.
const FunctionDef functions[] = {
    &launch_viewer_def,
    &check_min_width_morphological_def,
    &check_min_width_cell_def,
    &read_gds_file_def,
    &write_gds_file_def,
    &load_tech_file_def,
    &run_drc_def,
    &legalize_polygon_def,
    &legalize_cell_layer_def,
    &rebuild_interaction_cache_def,
    &is_legal_placement_def,
    &max_legal_translation_def,
};

void register_contents(PyObject* m) {
  // The table outlives the module: function objects point into it.
  static std::vector<PyMethodDef> defs;
  if (defs.empty()) {
    for (FunctionDef f : functions) defs.push_back(f());
    defs.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  }
  if (PyModule_AddFunctions(m, defs.data()) < 0) throw ErrorAlreadySet{};
  if (PyModule_AddIntConstant(m, "I32_MAX", 2147483647) < 0) throw ErrorAlreadySet{};
  for (const ClassEntry& c : classes) {
    PyTypeObject* type = c.type();
    if (!type) throw ErrorAlreadySet{};
    if (PyModule_AddObjectRef(m, c.name, reinterpret_cast<PyObject*>(type)) < 0) throw ErrorAlreadySet{};
  }
}

PyObject* init_module() {
  PyInterpreterState* interp = PyInterpreterState_Get();
  int64_t id = PyInterpreterState_GetID(interp);
  if (id == -1 && PyErr_Occurred()) return nullptr;
  int64_t expected = -1;
  if (!owner_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "_core does not support sub-interpreters: it is already loaded in another interpreter "
                    "of this process");
    return nullptr;
  }
  if (built_module) return Py_NewRef(built_module);

  PyObject* m = PyModule_Create2(&module_def, PYTHON_API_VERSION);
  if (!m) return nullptr;
#ifdef Py_GIL_DISABLED
  if (PyUnstable_Module_SetGIL(m, Py_MOD_GIL_USED) < 0) {
    Py_DECREF(m);
    return nullptr;
  }
#endif
  bool ok = guarded<bool>(false, [&] {
    register_contents(m);
    return true;
  });
  if (!ok) {
    Py_DECREF(m);
    return nullptr;
  }
  built_module = Py_NewRef(m);
  return m;
}

}  // namespace
}  // namespace vemra::py

PyMODINIT_FUNC PyInit__core(void) {
  return vemra::py::init_module();
}
