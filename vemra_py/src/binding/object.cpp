/*
 * Runtime support for the wrapper classes: the borrow guards move an instance's counter between
 * free (0), shared (n > 0) and exclusive (-1), and the table helpers build method, property and
 * type definitions whose texts must outlive their use. create_class copies the spec to the heap,
 * closes its tables with end markers and builds a frozen builtins type from the assembled slots.
 */
#include "binding/object.hpp"

#include <fmt/format.h>

#include <deque>
#include <memory>
#include <string>

namespace vemra::py {

// A failed compare-exchange reloads cur, so each retry checks again for an exclusive borrow: a
// flag of 2 becomes 3, while -1 raises and leaves the flag unchanged.
SharedBorrow::SharedBorrow(std::atomic<int64_t>& flag) : flag_(flag) {
  int64_t cur = flag_.load();
  do {
    if (cur == -1) raise(PyExc_RuntimeError, "Already mutably borrowed");
  } while (!flag_.compare_exchange_weak(cur, cur + 1));
}

// Only a free flag (0) can become exclusive; any shared count or another exclusive borrow raises.
ExclusiveBorrow::ExclusiveBorrow(std::atomic<int64_t>& flag) : flag_(flag) {
  int64_t expected = 0;
  if (!flag_.compare_exchange_strong(expected, -1)) raise(PyExc_RuntimeError, "Already borrowed");
}

// A deque keeps its existing elements in place on push_back, so pointers handed out earlier stay
// valid; texts are never removed.
const char* intern(std::string text) {
  static std::deque<std::string> pool;
  pool.push_back(std::move(text));
  return pool.back().c_str();
}

const char* signature_doc(const char* name, const char* signature, const char* prose) {
  // With name "Cell", signature "(name, tech=None)" and null prose the result is "Cell(name,
  // tech=None)\n--\n\n"; a null signature returns the prose itself, which may be null.
  if (!signature) return prose;
  return intern(fmt::format("{}{}\n--\n\n{}", name, signature, prose ? prose : ""));
}

PyMethodDef method(const char* name, FastFunction fn, const char* signature, const char* prose) {
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
                     METH_FASTCALL | METH_KEYWORDS, signature_doc(name, signature, prose)};
}

PyMethodDef static_method(const char* name, FastFunction fn, const char* signature, const char* prose) {
  PyMethodDef def = method(name, fn, signature, prose);
  def.ml_flags |= METH_STATIC;
  return def;
}

PyGetSetDef property(const char* name, getter get, setter set, const char* doc) {
  return PyGetSetDef{name, get, set, doc, nullptr};
}

namespace {

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    Ref name = Ref::check(PyType_GetName(type));
    const char* s = PyUnicode_AsUTF8(name.get());
    if (!s) throw ErrorAlreadySet{};
    raise(PyExc_TypeError, fmt::format("No constructor defined for {}", s));
  });
}

}  // namespace

PyTypeObject* create_class(ClassSpec in) {
  // The type object keeps pointers into the method and property tables.
  auto* spec = new ClassSpec(std::move(in));
  // Null entries end each table, so a size above 1 below means at least one real entry precedes
  // the end marker.
  spec->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  spec->properties.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

  std::vector<PyType_Slot> slots = spec->slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec->dealloc)});
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec->constructor ? spec->constructor : &no_constructor)});
  if (spec->methods.size() > 1) slots.push_back({Py_tp_methods, spec->methods.data()});
  if (spec->properties.size() > 1) slots.push_back({Py_tp_getset, spec->properties.data()});
  const char* doc = signature_doc(spec->name, spec->text_signature, spec->doc);
  if (doc) slots.push_back({Py_tp_doc, const_cast<char*>(doc)});
  slots.push_back({0, nullptr});

  // A dotted name sets __module__; "builtins" makes the full name builtins.X.
  const char* full_name = intern(fmt::format("builtins.{}", spec->name));
  PyType_Spec type_spec{full_name, static_cast<int>(spec->basic_size), 0, Py_TPFLAGS_DEFAULT, slots.data()};
  auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
  if (!type) throw ErrorAlreadySet{};
  if (spec->add_attributes) {
    try {
      spec->add_attributes(type);
    } catch (...) {
      Py_DECREF(type);
      throw;
    }
  }
  // Frozen once complete, like the interpreter's own types: a script cannot
  // rebind `Orientation.R0` or replace a method for every later caller.
  type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
  // Refreshes the type's cached attribute state after the flag change.
  PyType_Modified(type);
  return type;
}

}  // namespace vemra::py
