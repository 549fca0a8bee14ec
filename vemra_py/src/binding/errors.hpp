// Error plumbing between the core and CPython. Every entry point runs inside
// `guarded`, so that no C++ exception ever crosses into the interpreter.
#pragma once

#include <string>
#include <string_view>

#include "binding/python.hpp"

namespace vemra::py {

// Thrown after a Python exception has been set; unwinds to the trampoline.
struct ErrorAlreadySet {};

// Sets `kind` with the whole of `message` (embedded NULs included) as its text.
void set_error_text(PyObject* kind, std::string_view message);
[[noreturn]] void raise(PyObject* kind, std::string_view message);
// Throws ErrorAlreadySet if a Python error is pending (after an API call
// returned its failure value).
[[noreturn]] void rethrow_python_error();

// The class of the internal-stop exception: derived directly from
// BaseException so that `except Exception` does not catch it.
PyObject* internal_stop_type();

// Translates the C++ exception being handled into a Python exception.
void set_python_error_from_current_exception();

// Runs `body` and turns every C++ exception into a Python exception;
// returns `on_error` in that case.
template <class R, class F>
R guarded(R on_error, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    set_python_error_from_current_exception();
    return on_error;
  }
}

// Owned reference; releases on destruction.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* p) : p_(p) {}
  // Takes ownership of `p`; throws if it is null (an API call failed).
  static Ref check(PyObject* p) {
    if (!p) rethrow_python_error();
    return Ref(p);
  }
  static Ref borrowed(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  PyObject* release() {
    PyObject* p = p_;
    p_ = nullptr;
    return p;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

}  // namespace vemra::py
