// read_gds_file, write_gds_file and load_tech_file: every file failure is an
// OSError carrying the core's text.
#include "classes.hpp"
#include "functions.hpp"
#include "io/gds.hpp"
#include "io/tf_reader.hpp"

namespace vemra::py {
namespace {

[[noreturn]] void raise_io(const IoError& e) {
  raise(PyExc_OSError, display_text(e));
}

// A path with an embedded NUL would reach the system cut short and name
// another file; refused before any file is touched, as Python's open does.
std::string file_path(Args& a, size_t index) {
  auto path = a.get<std::string>(index);
  if (path.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
  return path;
}

PyObject* read_gds_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"read_gds_file()", {"path"}, 1};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto path = file_path(a, 0);
    auto result = GdsReader::read_file(path);
    if (!result) raise_io(result.error());
    auto& [library, dbu_per_metre] = result.value();
    Ref lib = Ref::check(wrap(std::move(library)));
    Ref scale = Ref::check(to_py(dbu_per_metre));
    return PyTuple_Pack(2, lib.get(), scale.get());
  });
}

PyObject* write_gds_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"write_gds_file()", {"design", "path"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    // Read in place: writing never changes the design.
    BorrowedArg<Design> design(a, 0);
    auto path = file_path(a, 1);
    auto status = GdsWriter::write_file(*design, path);
    if (!status) raise_io(status.error());
    Py_RETURN_NONE;
  });
}

PyObject* load_tech_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"load_tech_file()", {"path"}, 1};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto path = file_path(a, 0);
    auto result = TechFileReader::read_file(path);
    if (!result) raise_io(result.error());
    return wrap(std::move(result).value());
  });
}

}  // namespace

PyMethodDef read_gds_file_def() {
  return function("read_gds_file", read_gds_file, "(path)", nullptr);
}
PyMethodDef write_gds_file_def() {
  return function("write_gds_file", write_gds_file, "(design, path)", nullptr);
}
PyMethodDef load_tech_file_def() {
  return function("load_tech_file", load_tech_file, "(path)",
                  "Load a Cadence Virtuoso `.tf` technology file and return a `Technology` object.\n\n"
                  "Every failure to read, parse or build the technology raises OSError with\n"
                  "the reader's message.");
}

}  // namespace vemra::py
