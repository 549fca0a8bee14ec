// The Library and Design classes. Every value crossing into or out of a
// library is copied; a copied cell shares its layers with the original until
// either side changes one, so the copy costs a pointer per layer.
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "cell.hpp"
#include "classes.hpp"

namespace vemra::py {
namespace {

// name is the only parameter, and it is required.
PyObject* library_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static constexpr Signature sig{"Library.__new__()", {"name"}, 1};
  return function_call(sig, args, kwargs, [&](Args& a) { return new_object(type, Library(a.get<std::string>(0))); });
}

// A static method, so the first parameter goes unused; Library::with_technology builds the library
// from the converted name and technology.
PyObject* library_with_technology(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.with_technology()", {"name", "tech"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto name = a.get<std::string>(0);
    auto tech = a.get<Technology>(1);
    return wrap(Library::with_technology(std::move(name), std::move(tech)));
  });
}

PyObject* library_set_technology(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.set_technology()", {"tech"}, 1};
  // An exclusive borrow is taken because the library's technology is replaced; the method returns
  // None.
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    lib.set_technology(a.get<Technology>(0));
    Py_RETURN_NONE;
  });
}

PyObject* library_create_cell(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.create_cell()", {"name"}, 1};
  // create_cell needs an exclusive borrow because it registers a cell; the new CellId is wrapped
  // for Python.
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    return wrap(lib.create_cell(a.get<std::string>(0)));
  });
}

PyObject* library_layer_id_by_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.layer_id_by_name()", {"name"}, 1};
  // A shared borrow is enough for a lookup; an optional with no match converts to None.
  return method_call<Library, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    return to_py(lib.layer_id_by_name(a.get<std::string>(0)));
  });
}

PyObject* library_add_cell(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.add_cell()", {"cell"}, 1};
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    // Only the core cell is copied (its layers are shared until either side
    // changes one); the Cell object's bound technology, checking flag and
    // checker state stay behind.
    BorrowedArg<PyCellValue> cell(a, 0);
    return wrap(lib.add_cell(cell->cell));
  });
}

// Library.add_shape_to_cell and add_shape_to_cell_unchecked: the same
// arguments handed to the one or the other insertion.
template <bool (Library::*insert)(CellId, LayerId, Shape)>
PyObject* library_insert_shape(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  // Both insertions share argument conversion and borrowing; only the Library member they call
  // differs, and the template argument fixes it at compile time.
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    auto id = a.get<CellId>(0);
    auto layer = a.get<LayerId>(1);
    auto shape = a.get<Shape>(2);
    // The member returns a bool, so a refused or unstored insertion reaches Python as False rather
    // than as an exception.
    return to_py((lib.*insert)(id, layer, std::move(shape)));
  });
}

PyObject* library_add_shape_to_cell(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.add_shape_to_cell()", {"cell_id", "layer_id", "shape"}, 3};
  return library_insert_shape<&Library::add_shape_to_cell>(sig, self, args, nargs, kwnames);
}

PyObject* library_add_shape_to_cell_unchecked(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames) {
  static constexpr Signature sig{"Library.add_shape_to_cell_unchecked()", {"cell_id", "layer_id", "shape"}, 3};
  return library_insert_shape<&Library::add_shape_to_cell_unchecked>(sig, self, args, nargs, kwnames);
}

PyObject* library_add_instance_to_cell(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.add_instance_to_cell()", {"parent_id", "child_id", "instance"}, 3};
  // Parent, child and instance are all converted before the call, so a bad argument raises before
  // the library is modified.
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    auto parent = a.get<CellId>(0);
    auto child = a.get<CellId>(1);
    auto instance = a.get<Instance>(2);
    return to_py(lib.add_instance_to_cell(parent, child, std::move(instance)));
  });
}

PyObject* library_rebuild_cache_for_cell(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.rebuild_cache_for_cell()", {"cell_id"}, 1};
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    // Returns None whether or not anything was rebuilt, so an unknown id goes unreported.
    lib.rebuild_cache_for_cell(a.get<CellId>(0));
    Py_RETURN_NONE;
  });
}

PyObject* library_get_id_by_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.get_id_by_name()", {"name"}, 1};
  return method_call<Library, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    return to_py(lib.get_id_by_name(a.get<std::string>(0)));
  });
}

PyObject* library_get_cell_by_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.get_cell_by_name()", {"name"}, 1};
  return method_call<Library, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) -> PyObject* {
    // A null pointer means no cell has that name, and it becomes None.
    const Cell* cell = lib.get_cell_by_name(a.get<std::string>(0));
    if (!cell) Py_RETURN_NONE;
    // The cell is copied into a new Cell object with the library's technology and auto_check off,
    // so insertions that do not ask for checking go in unchecked.
    return wrap(PyCellValue{*cell, lib.technology, false});
  });
}

// Copies `id` and, first, every master it needs from `source` into `target`;
// masters are matched by name, so each is copied once. A missing cell or a
// cell on its own instance path is refused rather than copied without end.
// Walks with an explicit stack: a hierarchy can be deeper than the thread's
// stack allows.
CellId copy_cell(Library& target, const Library& source, CellId id) {
  // One frame per cell being copied; a frame stays until every instance of that cell has a master
  // in the target.
  struct Frame {
    CellId id;
    const Cell* src;
    // Index of the next instance of src whose master still has to be resolved.
    size_t next_instance = 0;
    std::vector<CellId> masters;  // target handles of the instances done so far
  };
  // The stack holds the current instance path from the requested cell down, and on_path mirrors it
  // as a set for the cycle test.
  std::vector<Frame> stack;
  std::unordered_set<CellId> on_path;
  // The target handle when the cell is already there, else nothing after
  // pushing its frame.
  auto enter = [&](CellId cid) -> std::optional<CellId> {
    // An id with no cell in the source raises ValueError at once.
    const Cell* src = source.get_cell(cid);
    if (!src) raise(PyExc_ValueError, fmt::format("cell {} is not stored in the source library", debug_text(cid)));
    // A cell whose name already exists in the target is reused, not copied; this test runs before
    // the cycle test, so a name clash with an unrelated target cell also reuses that cell.
    if (auto existing = target.get_id_by_name(src->name)) return *existing;
    // An id that is still on the path means the walk has come back round: if A instances B and B
    // instances A, entering A a second time raises.
    if (on_path.contains(cid)) {
      raise(PyExc_ValueError, fmt::format("cell '{}' instantiates itself; it cannot be copied", src->name));
    }
    on_path.insert(cid);
    stack.push_back(Frame{cid, src, 0, {}});
    return std::nullopt;
  };
  // When the requested cell's name is already in the target, its target id is returned and nothing
  // is copied.
  if (auto existing = enter(id)) return *existing;
  // Set on every pop; the last pop is the requested cell, which sits at the bottom of the stack.
  CellId result;
  while (!stack.empty()) {
    Frame& top = stack.back();
    // Instances are resolved strictly in order, so masters[k] always matches instances[k] when the
    // copy is built.
    if (top.next_instance < top.src->instances.size()) {
      const CellId child = top.src->instances[top.next_instance].cell_id;
      // When enter pushes a child frame instead, `top` may dangle after the push, so the loop
      // continues without touching it and the child is handled first.
      if (auto existing = enter(child)) {
        // enter pushed nothing, so `top` is still valid.
        top.masters.push_back(*existing);
        ++top.next_instance;
      }
      continue;
    }
    // Every master is now in the target, so the copy keeps the source name and rebinds each
    // instance to its target master.
    Cell copy(top.src->name);
    for (const auto& [layer_id, layer] : top.src->layers) {
      // Shapes are added unchecked, so no DRC runs on the copy's geometry.
      for (const Shape& shape : layer.shapes) copy.add_shape_unchecked(layer_id, shape);
    }
    for (size_t k = 0; k < top.src->instances.size(); ++k) {
      const Instance& inst = top.src->instances[k];
      // Only the name and translation come from the source instance; the cell id is replaced by
      // the target handle, and the target library is passed along with it.
      copy.add_instance(Instance{inst.name, top.masters[k], inst.translate}, target);
    }
    // The path entry is erased before pop_back, because `top` refers into the stack and is invalid
    // afterwards.
    on_path.erase(top.id);
    stack.pop_back();
    // A cell enters the target only after its masters, so children always come before parents; a
    // walk that raises part-way leaves the cells already added in the target.
    result = target.add_cell(std::move(copy));
    if (!stack.empty()) {
      // The finished cell becomes the parent's next master. For example, if A instances B twice,
      // the first B is copied and recorded, the second is found by name and gets the same id, and
      // then A is copied with both instances.
      stack.back().masters.push_back(result);
      ++stack.back().next_instance;
    }
  }
  return result;
}

PyObject* library_copy_cell_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Library.copy_cell_from()", {"other", "cell_id"}, 2};
  return method_call<Library, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, Library& lib) {
    // The raw object is kept because the source is reached as a Library object, not converted into
    // a value.
    PyObject* other = a.raw(0);
    // Borrowed, not copied: the source is only read.
    a.converting(0, [](PyObject* o) {
      // A non-Library argument raises the usual conversion error naming Library.
      if (!is_instance<Library>(o)) raise_cannot_convert(o, "Library");
    });
    auto* other_obj = as_object<Library>(other);
    // The shared borrow on the source lasts until the lambda returns, covering the whole copy,
    // while self is held exclusively.
    SharedBorrow other_borrow(other_obj);
    auto id = a.get<CellId>(1);
    // Returns the target CellId of the requested cell, whether it was newly copied or found by
    // name.
    return wrap(copy_cell(lib, other_obj->value, id));
  });
}

// Methods without docstrings pass nullptr, and the rest carry their Python-visible text here.
PyTypeObject* make_library() {
  return make_class<Library>({
      .name = "Library",
      .text_signature = "(name)",
      .constructor = library_new,
      .methods =
          {
              static_method("with_technology", library_with_technology, "(name, tech)",
                            "Create a new Library with an associated technology.\n\n"
                            "The technology validates shapes in `add_shape_to_cell` and maintains the\n"
                            "interaction cache."),
              method("set_technology", library_set_technology, "($self, tech)",
                     "Attach (or replace) the technology associated with this library.\n\n"
                     "Interaction regions already built are not rebuilt."),
              method("create_cell", library_create_cell, "($self, name)",
                     "Create a new empty cell and register it in the library.\n\nReturns its CellId."),
              method("add_shape_to_cell", library_add_shape_to_cell, "($self, cell_id, layer_id, shape)",
                     "Add a shape to a cell with full DRC validation.\n\n"
                     "The shape is tested at its place against the cell's interaction regions for\n"
                     "its layer (built by earlier checked insertions or `rebuild_cache_for_cell`).\n"
                     "Returns True when it was added. When it is refused, or the cell id is not\n"
                     "stored, a report goes to standard error and False is returned. Without a\n"
                     "technology the shape is added as by `add_shape_to_cell_unchecked`."),
              method("add_shape_to_cell_unchecked", library_add_shape_to_cell_unchecked,
                     "($self, cell_id, layer_id, shape)",
                     "Add a shape to a cell without DRC validation, but with interaction-cache maintenance.\n\n"
                     "The regions of the layer and the keep-out outlines of the cells that\n"
                     "instantiate this one are kept current. Returns False if the cell id is not stored."),
              method("add_instance_to_cell", library_add_instance_to_cell, "($self, parent_id, child_id, instance)",
                     "Add an instance of `child_id` into `parent_id`.\n\n"
                     "The child's keep-out outline, placed by the instance, is added to the parent's\n"
                     "and passed on to the parent's own parents. Returns False, changing nothing and\n"
                     "printing nothing, when either id is not stored or the instance would make a\n"
                     "cell its own ancestor."),
              method("layer_id_by_name", library_layer_id_by_name, "($self, name)",
                     "Look up the `LayerId` for a layer by its human-readable name.\n\n"
                     "Names come first, then abbreviations; None without a technology or a match."),
              method("add_cell", library_add_cell, "($self, cell)", nullptr),
              method("get_id_by_name", library_get_id_by_name, "($self, name)", nullptr),
              method("get_cell_by_name", library_get_cell_by_name, "($self, name)",
                     "Return a copy of the cell named `name` (with the library's technology bound), or `None`.\n\n"
                     "Automatic checking is switched off on the copy."),
              method("rebuild_cache_for_cell", library_rebuild_cache_for_cell, "($self, cell_id)",
                     "Rebuild the interaction cache and DRC keep-out boundary for `cell_id`.\n\n"
                     "Run it after a cell's geometry is final and before instances of it are\n"
                     "placed, children before the parents that instantiate them. Without a\n"
                     "technology, or for an id that is not stored, nothing changes."),
              method("copy_cell_from", library_copy_cell_from, "($self, other, cell_id)", nullptr),
          },
  });
}

// ---- Design ----

PyObject* design_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Both the technology and the library are required, and both are converted to values before the
  // Design is built.
  static constexpr Signature sig{"Design.__new__()", {"tech", "lib"}, 2};
  return function_call(sig, args, kwargs, [&](Args& a) {
    auto tech = a.get<Technology>(0);
    auto lib = a.get<Library>(1);
    return new_object(type, Design(std::move(tech), std::move(lib)));
  });
}

PyTypeObject* make_design() {
  // Design exposes only its constructor here; no methods or properties are registered in this
  // table.
  return make_class<Design>({
      .name = "Design",
      .text_signature = "(tech, lib)",
      .constructor = design_new,
  });
}

}  // namespace

// Ties each class's Bound<...>::type to its maker function, as in the other class files.
VEMRA_PY_CLASS_ACCESSOR(Bound<Library>::type, make_library)
VEMRA_PY_CLASS_ACCESSOR(Bound<Design>::type, make_design)

}  // namespace vemra::py
