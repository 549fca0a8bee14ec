// Conversions between Python objects and core values. `from` throws
// ErrorAlreadySet with the Python error set; `to` returns a new reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/errors.hpp"

namespace vemra::py {

// The pending exception as an object (null when none), cleared.
Ref fetch_exception();
// Makes `exc` the pending exception.
void restore_exception(Ref exc);

// The type name of an object as Python shows it ("int", "tuple", "Vertex").
std::string type_name(PyObject* o);

// TypeError "'{type of o}' object cannot be converted to '{target}'".
[[noreturn]] void raise_cannot_convert(PyObject* o, const char* target);
// OverflowError "out of range integral type conversion attempted".
[[noreturn]] void raise_out_of_range();

// Integers through __index__, as the host's long, then range-checked.
int64_t long_long_from(PyObject* o);
uint64_t unsigned_long_long_from(PyObject* o);

template <class T, class = void>
struct Converter;

// Module classes specialize this with `static PyTypeObject* type()` and
// `static constexpr const char* name`; see binding/object.hpp.
template <class T>
struct Bound;

template <class T>
struct Converter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T from(PyObject* o) {
    if constexpr (std::is_signed_v<T>) {
      int64_t v = long_long_from(o);
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) raise_out_of_range();
      return static_cast<T>(v);
    } else if constexpr (sizeof(T) == 8) {
      return static_cast<T>(unsigned_long_long_from(o));
    } else {
      int64_t v = long_long_from(o);
      if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) raise_out_of_range();
      return static_cast<T>(v);
    }
  }
  static PyObject* to(T v) {
    if constexpr (std::is_signed_v<T>) {
      return PyLong_FromLongLong(v);
    } else {
      return PyLong_FromUnsignedLongLong(v);
    }
  }
};

template <>
struct Converter<double> {
  static double from(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
  }
  static PyObject* to(double v) { return PyFloat_FromDouble(v); }
};

template <>
struct Converter<bool> {
  static bool from(PyObject* o);
  static PyObject* to(bool v) { return PyBool_FromLong(v ? 1 : 0); }
};

template <>
struct Converter<std::string> {
  static std::string from(PyObject* o);
  // Invalid UTF-8 (from files) is shown with replacement characters rather
  // than failing the whole result.
  static PyObject* to(const std::string& s);
};

template <class T>
struct Converter<std::vector<T>> {
  static std::vector<T> from(PyObject* o) {
    if (PyUnicode_Check(o)) raise(PyExc_TypeError, "a str cannot be converted to a list of items");
    if (!PySequence_Check(o)) raise_cannot_convert(o, "Sequence");
    Ref seq = Ref::check(PySequence_Fast(o, "expected a sequence"));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    std::vector<T> out;
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      out.push_back(Converter<T>::from(PySequence_Fast_GET_ITEM(seq.get(), i)));
    }
    return out;
  }
  static PyObject* to(const std::vector<T>& v) {
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(v.size())));
    for (size_t i = 0; i < v.size(); ++i) {
      PyObject* item = Converter<T>::to(v[i]);
      if (!item) throw ErrorAlreadySet{};
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
  }
};

template <class T>
struct Converter<std::optional<T>> {
  static std::optional<T> from(PyObject* o) {
    if (o == nullptr || o == Py_None) return std::nullopt;
    return Converter<T>::from(o);
  }
  static PyObject* to(const std::optional<T>& v) {
    if (!v) Py_RETURN_NONE;
    return Converter<T>::to(*v);
  }
};

template <>
struct Converter<std::pair<int32_t, int32_t>> {
  static std::pair<int32_t, int32_t> from(PyObject* o);
  static PyObject* to(const std::pair<int32_t, int32_t>& v);
};

template <class T>
T from_py(PyObject* o) {
  return Converter<T>::from(o);
}

// A new reference; throws ErrorAlreadySet on failure.
template <class T>
PyObject* to_py(const T& v) {
  PyObject* o = Converter<T>::to(v);
  if (!o) throw ErrorAlreadySet{};
  return o;
}

}  // namespace vemra::py
