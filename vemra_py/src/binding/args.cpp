/*
 * Matches a Python call's arguments to the parameter slots of a Signature. It raises TypeError in
 * CPython's wording for too many positionals, unknown or repeated keywords, and missing required
 * parameters. Both constructors fill the slots in the same order: positionals first, then
 * keywords, then the missing check. Because of that order, a keyword naming an already given
 * positional is reported as a duplicate. prefix_argument_error rewrites a pending TypeError so
 * that it names the parameter being converted.
 */
#include "binding/args.hpp"

#include <fmt/format.h>

#include <string>

namespace vemra::py {

// Vectorcall layout: the keyword values follow the nargs positional values in args, and their
// names sit in the kwnames tuple.
Args::Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    : sig_(sig), slots_(sig.params.size(), nullptr) {
  // Checked first, so the positional writes below never index past slots_.
  check_positional_count(nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots_[static_cast<size_t>(i)] = args[i];
  if (kwnames) {
    // The address of the tuple's first item lets the names be walked as an array parallel to the
    // values at args + nargs.
    match_keywords(&PyTuple_GET_ITEM(kwnames, 0), args + nargs, PyTuple_GET_SIZE(kwnames));
  }
  check_missing();
}

Args::Args(const Signature& sig, PyObject* args, PyObject* kwargs) : sig_(sig), slots_(sig.params.size(), nullptr) {
  // A null tuple counts as no positional arguments.
  Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
  check_positional_count(nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots_[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
  if (kwargs) match_dict(kwargs);
  check_missing();
}

void Args::check_positional_count(Py_ssize_t nargs) const {
  size_t n = sig_.params.size();
  // Example: with three parameters, one of them required, and five given, the message is "f()
  // takes from 1 to 3 positional arguments but 5 were given".
  if (static_cast<size_t>(nargs) <= n) return;
  const char* verb = nargs == 1 ? "was" : "were";
  if (sig_.required < n) {
    raise(PyExc_TypeError, fmt::format("{} takes from {} to {} positional arguments but {} {} given", sig_.full_name,
                                       sig_.required, n, nargs, verb));
  }
  raise(PyExc_TypeError,
        fmt::format("{} takes {} positional arguments but {} {} given", sig_.full_name, n, nargs, verb));
}

void Args::assign_keyword(PyObject* key, PyObject* value) {
  Py_ssize_t len = 0;
  // Keys that are not str, or cannot be encoded as UTF-8, get the same TypeError; the clear drops
  // any encoding error so only that one is pending.
  const char* k = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &len) : nullptr;
  if (!k) {
    PyErr_Clear();
    raise(PyExc_TypeError, fmt::format("{} keywords must be strings", sig_.full_name));
  }
  std::string_view kv(k, static_cast<size_t>(len));
  for (size_t i = 0; i < sig_.params.size(); ++i) {
    if (kv == sig_.params[i]) {
      // The slot is already filled by a positional or an earlier keyword.
      if (slots_[i]) {
        raise(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'", sig_.full_name, sig_.params[i]));
      }
      // The pointer is stored as given; no reference is taken here.
      slots_[i] = value;
      return;
    }
  }
  raise(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'", sig_.full_name, kv));
}

void Args::match_keywords(PyObject* const* names, PyObject* const* values, Py_ssize_t count) {
  for (Py_ssize_t i = 0; i < count; ++i) assign_keyword(names[i], values[i]);
}

void Args::match_dict(PyObject* kwargs) {
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(kwargs, &pos, &key, &value)) assign_keyword(key, value);
}

void Args::check_missing() const {
  std::vector<const char*> missing;
  // Only the first `required` slots are checked; the rest have defaults.
  for (size_t i = 0; i < sig_.required; ++i) {
    if (!slots_[i]) missing.push_back(sig_.params[i]);
  }
  if (missing.empty()) return;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Joins the names like CPython: "'a'", then "'a' and 'b'", then "'a', 'b', and 'c'".
    if (i > 0) {
      if (missing.size() == 2) {
        names += " and ";
      } else if (i + 1 == missing.size()) {
        names += ", and ";
      } else {
        names += ", ";
      }
    }
    names += fmt::format("'{}'", missing[i]);
  }
  raise(PyExc_TypeError, fmt::format("{} missing {} required positional {}: {}", sig_.full_name, missing.size(),
                                     missing.size() == 1 ? "argument" : "arguments", names));
}

// fetch_exception clears the pending error. Every path then either restores it, replaces it, or
// leaves the error from a failed rebuild pending.
void prefix_argument_error(const char* name) {
  Ref exc = fetch_exception();
  if (!exc) return;
  // The exact type is compared, so subclasses of TypeError pass through unchanged.
  if (Py_TYPE(exc.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    restore_exception(std::move(exc));
    return;
  }
  Ref text = Ref(PyObject_Str(exc.get()));
  if (!text) {
    restore_exception(std::move(exc));
    return;
  }
  Py_ssize_t size = 0;
  const char* msg = PyUnicode_AsUTF8AndSize(text.get(), &size);
  // A message that cannot be encoded is treated as empty, with its encoding error cleared.
  if (!msg) {
    PyErr_Clear();
    size = 0;
  }
  std::string full =
      fmt::format("argument '{}': {}", name, std::string_view(msg ? msg : "", static_cast<size_t>(size)));
  Ref full_text(PyUnicode_DecodeUTF8(full.data(), static_cast<Py_ssize_t>(full.size()), "replace"));
  if (!full_text) return;
  Ref replacement(PyObject_CallOneArg(PyExc_TypeError, full_text.get()));
  if (!replacement) return;                                   // the failure to build it is now the pending error
  // The cause of the original error is carried over to its replacement.
  PyObject* cause = PyException_GetCause(exc.get());          // new reference or null
  if (cause) PyException_SetCause(replacement.get(), cause);  // steals
  restore_exception(std::move(replacement));
}

}  // namespace vemra::py
