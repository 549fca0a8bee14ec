// The slots of a read-only sequence class: len(), subscription with an
// integer, and the item slot through which iteration walks 0, 1, 2, ... until
// IndexError. Every item handed out is a new object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "binding/object.hpp"

namespace vemra::py {

// How a subscript reads its integer: Signed counts negative indexes from the
// end; Unsigned refuses them in the conversion (OverflowError).
enum class IndexKind { Signed, Unsigned };

// `Items` supplies, for the wrapped value T:
//   static size_t size(const T&);
//   static PyObject* at(const T&, size_t position);  // a new object
template <class T, class Items, IndexKind Kind>
struct SequenceSlots {
  static Py_ssize_t length(PyObject* self) {
    return guarded<Py_ssize_t>(
        -1, [&] { return with_shared<T>(self, [](const T& v) { return static_cast<Py_ssize_t>(Items::size(v)); }); });
  }

  static PyObject* subscript(PyObject* self, PyObject* key) {
    return guarded<PyObject*>(nullptr, [&] {
      auto* obj = as_object<T>(self);
      SharedBorrow borrow(obj);
      int64_t position = 0;
      try {
        if constexpr (Kind == IndexKind::Signed) {
          position = from_py<int64_t>(key);
        } else {
          uint64_t u = from_py<uint64_t>(key);
          if (u > static_cast<uint64_t>(INT64_MAX)) raise(PyExc_IndexError, "index out of range");
          position = static_cast<int64_t>(u);
        }
      } catch (const ErrorAlreadySet&) {
        prefix_argument_error("idx");
        throw;
      }
      const auto n = static_cast<int64_t>(Items::size(obj->value));
      if (Kind == IndexKind::Signed && position < 0) position += n;
      return at(obj->value, position);
    });
  }

  // The interpreter has already added the length to a negative position, so
  // one that is still negative lies outside.
  static PyObject* item(PyObject* self, Py_ssize_t position) {
    return guarded<PyObject*>(nullptr, [&] {
      return with_shared<T>(self, [&](const T& v) { return at(v, static_cast<int64_t>(position)); });
    });
  }

  static std::vector<PyType_Slot> slots() {
    return {{Py_mp_length, reinterpret_cast<void*>(&length)},
            {Py_mp_subscript, reinterpret_cast<void*>(&subscript)},
            {Py_sq_length, reinterpret_cast<void*>(&length)},
            {Py_sq_item, reinterpret_cast<void*>(&item)}};
  }

 private:
  static PyObject* at(const T& v, int64_t position) {
    if (position < 0 || position >= static_cast<int64_t>(Items::size(v))) {
      raise(PyExc_IndexError, "index out of range");
    }
    return Items::at(v, static_cast<size_t>(position));
  }
};

// `base` followed by `more`: a class's sequence slots and its own.
inline std::vector<PyType_Slot> with_slots(std::vector<PyType_Slot> base, std::initializer_list<PyType_Slot> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

}  // namespace vemra::py
