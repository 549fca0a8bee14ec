// Wrapper objects, borrow flags and class creation. Every instance of a
// module class owns exactly one core value and one borrow flag.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "binding/args.hpp"
#include "binding/convert.hpp"
#include "binding/errors.hpp"

namespace vemra::py {

template <class T>
struct Object {
  PyObject_HEAD
      // 0 free, n > 0 shared borrows, -1 one exclusive borrow.
      std::atomic<int64_t>
          borrow;
  T value;
};

template <class T>
Object<T>* as_object(PyObject* o) {
  return reinterpret_cast<Object<T>*>(o);
}

class SharedBorrow {
 public:
  explicit SharedBorrow(std::atomic<int64_t>& flag);
  template <class T>
  explicit SharedBorrow(Object<T>* o) : SharedBorrow(o->borrow) {}
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() { flag_.fetch_sub(1); }

 private:
  std::atomic<int64_t>& flag_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(std::atomic<int64_t>& flag);
  template <class T>
  explicit ExclusiveBorrow(Object<T>* o) : ExclusiveBorrow(o->borrow) {}
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() { flag_.store(0); }

 private:
  std::atomic<int64_t>& flag_;
};

template <class T>
void dealloc_object(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  as_object<T>(self)->value.~T();
  type->tp_free(self);
  Py_DECREF(type);
}

// A new instance of `type` owning `value`.
template <class T>
PyObject* new_object(PyTypeObject* type, T value) {
  PyObject* o = type->tp_alloc(type, 0);
  if (!o) throw ErrorAlreadySet{};
  auto* obj = as_object<T>(o);
  new (&obj->borrow) std::atomic<int64_t>(0);
  try {
    new (&obj->value) T(std::move(value));
  } catch (...) {
    // The value never existed: free the memory without running its destructor.
    type->tp_free(o);
    Py_DECREF(type);
    throw;
  }
  return o;
}

template <class T>
concept BoundClass = requires {
  { Bound<T>::type() } -> std::same_as<PyTypeObject*>;
};

// A new Python object of T's class.
template <BoundClass T>
PyObject* wrap(T value) {
  return new_object(Bound<T>::type(), std::move(value));
}

template <class T>
bool is_instance(PyObject* o) {
  return Py_TYPE(o) == Bound<T>::type();
}

// Objects of module classes convert by copy, under a shared borrow.
template <class T>
struct Converter<T, std::enable_if_t<BoundClass<T>>> {
  static T from(PyObject* o) {
    PyTypeObject* type = Bound<T>::type();
    if (!type) throw ErrorAlreadySet{};
    if (Py_TYPE(o) != type) raise_cannot_convert(o, Bound<T>::name);
    auto* obj = as_object<T>(o);
    SharedBorrow borrow(obj);
    return obj->value;
  }
  static PyObject* to(const T& v) { return wrap<T>(v); }
};

// An argument of a module class read in place, under a shared borrow held
// until the end of the call: for values too large to copy (cells,
// technologies). A wrong type raises the conversion TypeError naming the
// argument.
template <BoundClass T>
class BorrowedArg {
 public:
  BorrowedArg(const Args& a, size_t i) : obj_(checked(a, i)), borrow_(obj_) {}
  const T& operator*() const { return obj_->value; }
  const T* operator->() const { return &obj_->value; }

 private:
  static Object<T>* checked(const Args& a, size_t i) {
    return a.converting(i, [](PyObject* o) {
      if (!is_instance<T>(o)) raise_cannot_convert(o, Bound<T>::name);
      return as_object<T>(o);
    });
  }

  Object<T>* obj_;
  SharedBorrow borrow_;
};

// Runs `f(value)` on the receiver under a shared borrow.
template <class T, class F>
decltype(auto) with_shared(PyObject* self, F&& f) {
  auto* obj = as_object<T>(self);
  SharedBorrow borrow(obj);
  return f(obj->value);
}

// Runs `f(value)` on the receiver under an exclusive borrow.
template <class T, class F>
decltype(auto) with_exclusive(PyObject* self, F&& f) {
  auto* obj = as_object<T>(self);
  ExclusiveBorrow borrow(obj);
  return f(obj->value);
}

// A property getter body: `f(value)` under a shared borrow, every C++
// exception turned into a Python one.
template <class T, class F>
PyObject* shared_getter(PyObject* self, F&& f) {
  return guarded<PyObject*>(nullptr, [&] { return with_shared<T>(self, f); });
}

// A text slot body (repr, str): the std::string `f(value)` makes under a
// shared borrow, as a str.
template <class T, class F>
PyObject* text_slot(PyObject* self, F&& f) {
  return shared_getter<T>(self, [&](const T& v) { return to_py(f(v)); });
}

// A property setter body: deleting the property raises AttributeError;
// `value` is converted to V (a TypeError names it `arg`) before the receiver
// is borrowed, and only then `assign(receiver, converted)` runs under an
// exclusive borrow, so a refused value leaves the field as it was.
template <class T, class V, class F>
int converted_setter(PyObject* self, PyObject* value, const char* arg, F&& assign) {
  return guarded<int>(-1, [&] {
    if (!value) raise(PyExc_AttributeError, "can't delete attribute");
    V converted{};
    try {
      converted = from_py<V>(value);
    } catch (const ErrorAlreadySet&) {
      prefix_argument_error(arg);
      throw;
    }
    with_exclusive<T>(self, [&](T& v) { assign(v, std::move(converted)); });
    return 0;
  });
}

enum class Borrow { Shared, Exclusive };

// A method body in the host's fast-call form: match the arguments, borrow
// the receiver, then `f(args, value)` converts the arguments and does the work.
template <class T, Borrow B, class F>
PyObject* method_call(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      F&& f) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    Args a(sig, args, nargs, kwnames);
    auto* obj = as_object<T>(self);
    if constexpr (B == Borrow::Exclusive) {
      ExclusiveBorrow borrow(obj);
      return f(a, obj->value);
    } else {
      SharedBorrow borrow(obj);
      return f(a, obj->value);
    }
  });
}

// A module function or static method body in the host's fast-call form:
// match the arguments, then `f(args)` converts them and does the work.
template <class F>
PyObject* function_call(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, F&& f) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    Args a(sig, args, nargs, kwnames);
    return f(a);
  });
}

// A constructor body: the same over the classic argument tuple and dict.
template <class F>
PyObject* function_call(const Signature& sig, PyObject* args, PyObject* kwargs, F&& f) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    Args a(sig, args, kwargs);
    return f(a);
  });
}

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// Keeps a text alive for the rest of the process (type slots point at it).
const char* intern(std::string text);

// "name(sig)\n--\n\nprose": the host's internal form, which gives the
// callable a __text_signature__ and a separate __doc__.
const char* signature_doc(const char* name, const char* signature, const char* prose);

PyMethodDef method(const char* name, FastFunction fn, const char* signature, const char* prose);
PyMethodDef static_method(const char* name, FastFunction fn, const char* signature, const char* prose);
PyGetSetDef property(const char* name, getter get, setter set = nullptr, const char* doc = nullptr);

struct ClassSpec {
  const char* name = nullptr;
  // "(x, y)" for a class with a constructor; null otherwise.
  const char* text_signature = nullptr;
  const char* doc = nullptr;
  // null: calling the class raises "No constructor defined for {}".
  newfunc constructor = nullptr;
  std::vector<PyMethodDef> methods = {};
  std::vector<PyGetSetDef> properties = {};
  std::vector<PyType_Slot> slots = {};
  // Adds class attributes once the type exists; throws on failure.
  void (*add_attributes)(PyTypeObject*) = nullptr;
  // Filled by make_class.
  Py_ssize_t basic_size = 0;
  destructor dealloc = nullptr;
};

// Creates the type: module "builtins", not subclassable, no __dict__, and
// immutable once its class attributes are in (they cannot be set or deleted).
// The spec is kept for the life of the process (the type points into it).
PyTypeObject* create_class(ClassSpec spec);

template <class T>
PyTypeObject* make_class(ClassSpec spec) {
  spec.basic_size = sizeof(Object<T>);
  spec.dealloc = &dealloc_object<T>;
  return create_class(std::move(spec));
}

// Lazily created type object shared by the whole process; null with a
// Python error set when creation failed (it is tried again next time).
#define VEMRA_PY_CLASS_ACCESSOR(fn_name, make_spec)                                             \
  PyTypeObject* fn_name() {                                                                     \
    static PyTypeObject* type = nullptr;                                                        \
    if (!type) type = ::vemra::py::guarded<PyTypeObject*>(nullptr, [] { return make_spec(); }); \
    return type;                                                                                \
  }

}  // namespace vemra::py
