// Matching of call arguments to parameters, and their conversion in
// parameter order with Python-style messages.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "binding/convert.hpp"
#include "binding/errors.hpp"

namespace vemra::py {

// Replaces a pending TypeError (exactly that class) with
// "argument '{name}': {message}", keeping its cause; other kinds stay.
void prefix_argument_error(const char* name);

// The parameter names of one signature, held inline: a signature is a
// constant, so building one never allocates and never throws outside the
// error translation of the call that uses it.
class ParamNames {
 public:
  static constexpr size_t kCapacity = 8;
  constexpr ParamNames(std::initializer_list<const char*> names) : count_(names.size()) {
    // In a constant signature (all of the static ones) this does not compile.
    if (names.size() > kCapacity) throw std::length_error("too many parameters");
    size_t i = 0;
    for (const char* n : names) names_[i++] = n;
  }
  constexpr size_t size() const { return count_; }
  constexpr const char* operator[](size_t i) const { return names_[i]; }

 private:
  std::array<const char*, kCapacity> names_{};
  size_t count_;
};

struct Signature {
  // "Vertex.__new__()" or "run_drc()": the head of every matching message.
  const char* full_name;
  ParamNames params;
  // The first `required` parameters have no default.
  size_t required;
};

class Args {
 public:
  // Fast call with keywords.
  Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
  // Classic tuple + dict (type constructors).
  Args(const Signature& sig, PyObject* args, PyObject* kwargs);

  // The argument object, or null when the parameter was not given.
  PyObject* raw(size_t i) const { return slots_[i]; }
  bool given(size_t i) const { return slots_[i] != nullptr; }
  // Given and not None.
  bool present(size_t i) const { return slots_[i] != nullptr && slots_[i] != Py_None; }

  // Converts a required parameter.
  template <class T>
  T get(size_t i) const {
    return convert_arg<T>(i);
  }
  // Converts a parameter with a default (omitted -> fallback; None is
  // converted like any other value, so it is refused unless T accepts it).
  template <class T>
  T get_or(size_t i, T fallback) const {
    if (!given(i)) return fallback;
    return convert_arg<T>(i);
  }
  // An optional parameter: omitted or None -> nullopt.
  template <class T>
  std::optional<T> get_optional(size_t i) const {
    if (!present(i)) return std::nullopt;
    return convert_arg<T>(i);
  }

  const char* name(size_t i) const { return sig_.params[i]; }

  // Runs a conversion of parameter `i` written by hand (for an argument that
  // is borrowed rather than converted) with the same "argument '{name}': "
  // prefix on its TypeError as every converted parameter gets.
  template <class F>
  decltype(auto) converting(size_t i, F&& convert) const {
    try {
      return convert(slots_[i]);
    } catch (const ErrorAlreadySet&) {
      prefix_argument_error(sig_.params[i]);
      throw;
    }
  }

 private:
  void match_keywords(PyObject* const* names, PyObject* const* values, Py_ssize_t count);
  void match_dict(PyObject* kwargs);
  void assign_keyword(PyObject* key, PyObject* value);
  void check_positional_count(Py_ssize_t nargs) const;
  void check_missing() const;

  template <class T>
  T convert_arg(size_t i) const {
    return converting(i, [](PyObject* o) { return Converter<T>::from(o); });
  }

  const Signature& sig_;
  std::vector<PyObject*> slots_;
};

}  // namespace vemra::py
