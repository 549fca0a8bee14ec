/*
 * Implements the non-template conversion helpers and a few Converter specializations: bool, str,
 * and a pair of int32. It also fetches and restores the pending exception as a single object on
 * either side of the Python 3.12 API change, and gives type names for error messages. Every `from`
 * either returns a value or throws ErrorAlreadySet with a Python error set.
 */
#include "binding/convert.hpp"

#include <fmt/format.h>

#include <cstring>

namespace vemra::py {

Ref fetch_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  return Ref(PyErr_GetRaisedException());
#else
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  if (!type) return Ref();
  PyErr_NormalizeException(&type, &value, &tb);
  // The traceback is attached so that restore_exception can recover it from the value object
  // alone.
  if (tb && value) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  return Ref(value);
#endif
}

void restore_exception(Ref exc) {
  if (!exc) return;
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exc.release());
#else
  PyObject* value = exc.release();
  // The type is rebuilt from the value. PyException_GetTraceback returns a new reference, which
  // PyErr_Restore takes over along with type and value.
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
  Py_INCREF(type);
  PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

std::string type_name(PyObject* o) {
  // On any failure the raw tp_name is used instead.
  Ref name(PyType_GetName(Py_TYPE(o)));
  if (!name) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  const char* s = PyUnicode_AsUTF8(name.get());
  if (!s) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  return s;
}

void raise_cannot_convert(PyObject* o, const char* target) {
  raise(PyExc_TypeError, fmt::format("'{}' object cannot be converted to '{}'", type_name(o), target));
}

void raise_out_of_range() {
  raise(PyExc_OverflowError, "out of range integral type conversion attempted");
}

int64_t long_long_from(PyObject* o) {
  long long v = PyLong_AsLongLong(o);
  // -1 is also a valid result, so it only means failure when an error is pending.
  if (v == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
  return static_cast<int64_t>(v);
}

uint64_t unsigned_long_long_from(PyObject* o) {
  // PyNumber_Index accepts objects with __index__, since PyLong_AsUnsignedLongLong needs an int.
  Ref index = Ref::check(PyNumber_Index(o));
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
  return static_cast<uint64_t>(v);
}

bool Converter<bool>::from(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  // numpy's boolean scalar is accepted too, by its truth value.
  const char* tp = Py_TYPE(o)->tp_name;
  // Matched by type name, so numpy need not be imported; both spellings of the type name are
  // accepted.
  if (std::strcmp(tp, "numpy.bool_") == 0 || std::strcmp(tp, "numpy.bool") == 0) {
    int t = PyObject_IsTrue(o);
    if (t < 0) throw ErrorAlreadySet{};
    return t != 0;
  }
  raise_cannot_convert(o, "bool");
}

std::string Converter<std::string>::from(PyObject* o) {
  if (!PyUnicode_Check(o)) raise_cannot_convert(o, "str");
  Py_ssize_t len = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &len);
  // A str that cannot be encoded as UTF-8 leaves its encoding error pending.
  if (!s) throw ErrorAlreadySet{};
  return std::string(s, static_cast<size_t>(len));
}

PyObject* Converter<std::string>::to(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

std::pair<int32_t, int32_t> Converter<std::pair<int32_t, int32_t>>::from(PyObject* o) {
  if (!PyTuple_Check(o)) raise_cannot_convert(o, "tuple");
  Py_ssize_t n = PyTuple_GET_SIZE(o);
  // Example: (1, 2, 3) gives "expected tuple of length 2, but got tuple of length 3".
  if (n != 2) {
    raise(PyExc_TypeError, fmt::format("expected tuple of length 2, but got tuple of length {}", n));
  }
  // Each element is range-checked as an int32. Braced initialization evaluates left to right, so
  // the first element's error is the one reported.
  return {Converter<int32_t>::from(PyTuple_GET_ITEM(o, 0)), Converter<int32_t>::from(PyTuple_GET_ITEM(o, 1))};
}

PyObject* Converter<std::pair<int32_t, int32_t>>::to(const std::pair<int32_t, int32_t>& v) {
  // "(ii)" builds a two-item tuple of C ints.
  return Py_BuildValue("(ii)", v.first, v.second);
}

}  // namespace vemra::py
