/*
 * Sets Python exceptions from C++ code, and turns C++ exceptions caught at the binding boundary
 * into Python ones. raise sets the error and then throws ErrorAlreadySet.
 * set_python_error_from_current_exception runs inside a catch handler and maps each kind of C++
 * exception to a Python error. Internal stops and unexpected exceptions are logged to stderr and
 * raised as vemra.InternalStop.
 */
#include "binding/errors.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "errors/stop.hpp"

namespace vemra::py {

void set_error_text(PyObject* kind, std::string_view message) {
  // Built from the sized text: a C string would cut the message at an embedded NUL.
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;  // the failure to build it is now the pending error
  PyErr_SetObject(kind, text.get());
}

void raise(PyObject* kind, std::string_view message) {
  set_error_text(kind, message);
  throw ErrorAlreadySet{};
}

void rethrow_python_error() {
  // Ensures an error is pending, so the caller never returns a failure value without one.
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "a Python API call failed without setting an error");
  }
  throw ErrorAlreadySet{};
}

PyObject* internal_stop_type() {
  // The class is created on first use and cached; if creation fails it stays null and is tried
  // again on the next call.
  static PyObject* type = nullptr;
  if (!type) {
    type =
        PyErr_NewExceptionWithDoc("vemra.InternalStop",
                                  "An internal invariant of the layout engine failed; the operation was abandoned.\n\n"
                                  "The message is the rendered diagnostic. Derived from BaseException so that\n"
                                  "`except Exception` does not hide it.",
                                  PyExc_BaseException, nullptr);
  }
  return type;
}

namespace {

void raise_internal_stop(const std::string& message) {
  PyObject* type = internal_stop_type();
  if (!type) return;  // creating the class failed; its error is set
  // An empty message is replaced by fixed text.
  set_error_text(type, message.empty() ? std::string_view("internal stop without a message") : message);
}

}  // namespace

void set_python_error_from_current_exception() {
  try {
    // Must be called while a C++ exception is being handled; rethrowing it lets the handlers below
    // dispatch on its type.
    throw;
  } catch (const ErrorAlreadySet&) {
    // A lost error indicator becomes a SystemError, so the caller's failure return still carries
    // an exception.
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "error indicator lost inside the binding layer");
    }
  } catch (const vemra::InternalStop& s) {
    // The source location goes only to stderr; the flush makes it appear before any later output.
    std::fprintf(stderr, "vemra: internal stop at %s:%u: %s\n", s.where().file_name(),
                 static_cast<unsigned>(s.where().line()), s.message().c_str());
    std::fflush(stderr);
    raise_internal_stop(s.message());
  } catch (const std::bad_alloc&) {
    // Placed ahead of the std::exception handler, since bad_alloc derives from it; this way memory
    // exhaustion becomes MemoryError instead of an internal stop.
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    std::string message = std::string("unexpected C++ exception: ") + e.what();
    std::fprintf(stderr, "vemra: internal stop: %s\n", message.c_str());
    raise_internal_stop(message);
  } catch (...) {
    std::fprintf(stderr, "vemra: internal stop: unknown C++ exception\n");
    raise_internal_stop("unknown C++ exception");
  }
}

}  // namespace vemra::py
