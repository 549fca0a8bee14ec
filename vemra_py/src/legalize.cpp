// Legalisation from Python: the LegalizeConfig class and the functions
// legalize_polygon and legalize_cell_layer.
#include <fmt/format.h>

#include "classes.hpp"
#include "functions.hpp"
#include "geo/polygon_f64.hpp"
#include "legalize/cell_layer.hpp"
#include "legalize/legalize_polygon.hpp"
#include "util/text.hpp"

namespace vemra::py {
namespace {

// A configuration, or ValueError with the error's text.
LegalizeConfig checked(Result<LegalizeConfig, LegalizeConfigError> r) {
  // A failed result raises ValueError carrying the error's display text; otherwise the
  // configuration is moved out, so callers never see a failed result.
  if (!r) raise(PyExc_ValueError, display_text(r.error()));
  return std::move(r).value();
}

PyObject* legalize_config_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Only step_size and grid_size are required; min_width defaults to None and outward to False.
  static constexpr Signature sig{"LegalizeConfig.__new__()", {"step_size", "grid_size", "min_width", "outward"}, 2};
  return function_call(sig, args, kwargs, [&](Args& a) {
    const auto step = a.get<uint32_t>(0);
    const auto grid = a.get<uint32_t>(1);
    // An absent min_width stays an empty optional and is stored that way.
    const auto min_width = a.get_optional<uint32_t>(2);
    const bool outward = a.get_or<bool>(3, false);
    // The size rule first, then the width.
    LegalizeConfig config = checked(LegalizeConfig::make(step, grid));
    // Comparing the optional with 0u is true only for an explicit zero, so None passes, while a
    // width of 0 raises with the text of LegalizeConfigError::min_width_zero().
    if (min_width == 0u) raise(PyExc_ValueError, display_text(LegalizeConfigError::min_width_zero()));
    config.min_width = min_width;
    config.outward = outward;
    return new_object(type, std::move(config));
  });
}

// Under a shared borrow, the config that LegalizeConfig::with_step_size returns is wrapped as a
// new object; a step the core rejects raises ValueError through checked.
PyObject* legalize_config_with_step_size(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"LegalizeConfig.with_step_size()", {"step_size"}, 1};
  return method_call<LegalizeConfig, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, LegalizeConfig& c) {
    const auto step = a.get<uint32_t>(0);
    return wrap(checked(LegalizeConfig::with_step_size(c, step)));
  });
}

PyObject* legalize_config_with_min_explode_size(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  // The same pattern as with_step_size: the result of LegalizeConfig::with_min_explode_size is
  // checked and then wrapped as a new object.
  static constexpr Signature sig{"LegalizeConfig.with_min_explode_size()", {"min_explode_size"}, 1};
  return method_call<LegalizeConfig, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, LegalizeConfig& c) {
    const auto size = a.get<uint32_t>(0);
    return wrap(checked(LegalizeConfig::with_min_explode_size(c, size)));
  });
}

// A static method, so the first parameter goes unused; LegalizeConfig::from_technology returns a
// configuration directly, so there is no error to check here.
PyObject* legalize_config_from_technology(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"LegalizeConfig.from_technology()", {"tech", "layer_id"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    const Technology tech = a.get<Technology>(0);
    const LayerId layer = a.get<LayerId>(1);
    return wrap(LegalizeConfig::from_technology(tech, layer));
  });
}

// The four getters each read one field under a shared borrow; min_width converts an optional, so
// an unset width reads as None.
PyObject* legalize_config_step_size(PyObject* self, void*) {
  return shared_getter<LegalizeConfig>(self, [](const LegalizeConfig& c) { return to_py(c.step_size); });
}

PyObject* legalize_config_grid_size(PyObject* self, void*) {
  return shared_getter<LegalizeConfig>(self, [](const LegalizeConfig& c) { return to_py(c.grid_size); });
}

PyObject* legalize_config_min_width(PyObject* self, void*) {
  return shared_getter<LegalizeConfig>(self, [](const LegalizeConfig& c) { return to_py(c.min_width); });
}

PyObject* legalize_config_outward(PyObject* self, void*) {
  return shared_getter<LegalizeConfig>(self, [](const LegalizeConfig& c) { return to_py(c.outward); });
}

// effective_step_size is wired to the step_size getter, so the two properties always report the
// same number.
PyTypeObject* make_legalize_config() {
  return make_class<LegalizeConfig>({
      .name = "LegalizeConfig",
      .text_signature = "(step_size, grid_size, min_width=None, outward=False)",
      .constructor = legalize_config_new,
      .methods =
          {
              method("with_step_size", legalize_config_with_step_size, "($self, step_size)",
                     "Set the step size (quadtree resolution). Must be grid_size * 2^n."),
              method("with_min_explode_size", legalize_config_with_min_explode_size, "($self, min_explode_size)",
                     "Set the minimum explode size for violation repair precision."),
              static_method("from_technology", legalize_config_from_technology, "(tech, layer_id)",
                            "Create a LegalizeConfig from a Technology and LayerId.\n\n"
                            "The grid size comes from the technology's DRC grid and the minimum width from\n"
                            "the first enabled MinWidth rule of the layer (the step is that width snapped to\n"
                            "grid_size * 2^n). `with_step_size()` / `with_min_explode_size()` override single\n"
                            "settings."),
          },
      .properties = {property("step_size", legalize_config_step_size), property("grid_size", legalize_config_grid_size),
                     property("min_width", legalize_config_min_width), property("outward", legalize_config_outward),
                     property("effective_step_size", legalize_config_step_size)},
  });
}

PyObject* legalize_polygon_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"legalize_polygon()", {"vertices", "config"}, 2};
  // The explicit PyObject* return type lets the None branch and the list branch share one lambda
  // type.
  return function_call(sig, args, nargs, kwnames, [&](Args& a) -> PyObject* {
    const auto vertices = a.get<std::vector<Vertex>>(0);
    const LegalizeConfig config = a.get<LegalizeConfig>(1);
    // The vertex list becomes a PolygonF64 for the core, and each result becomes a vertex list
    // again; an empty optional becomes None.
    const std::optional<std::vector<PolygonF64>> result =
        legalize_polygon(PolygonF64::from_vertex_list(vertices), config);
    if (!result) Py_RETURN_NONE;
    std::vector<std::vector<Vertex>> out;
    // One vertex list per result polygon, kept in the order the core returned them.
    out.reserve(result->size());
    for (const PolygonF64& p : *result) out.push_back(p.to_vertex_list());
    return to_py(out);
  });
}

PyObject* legalize_cell_layer_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"legalize_cell_layer()", {"cell", "layer_id", "tech", "config"}, 3};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    // cell and tech are reached through BorrowedArg handles, dereferenced with ->, rather than
    // converted with a.get like the other arguments.
    BorrowedArg<PyCellValue> cell(a, 0);
    // The layer may be a LayerId or a name; LayerArg holds whichever one was given.
    const LayerArg layer_arg = a.get<LayerArg>(1);
    BorrowedArg<Technology> tech(a, 2);
    // config is optional, and an absent one is passed on as an empty optional, leaving the default
    // to legalize_cell_layer.
    const std::optional<LegalizeConfig> config = a.get_optional<LegalizeConfig>(3);
    LayerId layer;
    if (const auto* id = std::get_if<LayerId>(&layer_arg.value)) {
      layer = *id;
    } else {
      // Looked up in `tech`, never in the cell's bound technology.
      const std::string& name = std::get<std::string>(layer_arg.value);
      const std::optional<LayerId> found = tech->layer_id(name);
      // An unknown name raises ValueError before any legalisation runs.
      if (!found) raise(PyExc_ValueError, fmt::format("layer {} not found in the technology", quoted(name)));
      layer = *found;
    }
    // legalize_cell_layer builds a new cell from cell->cell; a failure raises ValueError with the
    // error's display text.
    auto result = legalize_cell_layer(cell->cell, layer, *tech, config);
    if (!result) raise(PyExc_ValueError, display_text(result.error()));
    // The new Cell object takes the input's technology and auto_check values, and the input object
    // is left as it was.
    return wrap(PyCellValue{std::move(result).value(), cell->tech, cell->auto_check});
  });
}

}  // namespace

PyMethodDef legalize_polygon_def() {
  return function("legalize_polygon", legalize_polygon_fn, "(vertices, config)",
                  "Legalize a polygon: convert arbitrary geometry into DRC-compliant shapes.\n\n"
                  "`vertices` is a list of `Vertex` (the outline, not closed); `config` a\n"
                  "`LegalizeConfig`. Returns `None` when nothing results (fewer than 3 vertices, or\n"
                  "no grid-aligned block kept), else a list of vertex lists: outer contours\n"
                  "(counter-clockwise), each followed by its holes (clockwise). Inward results lie\n"
                  "inside the polygon and are repaired against `min_width`; outward results cover it.");
}

PyMethodDef legalize_cell_layer_def() {
  return function("legalize_cell_layer", legalize_cell_layer_fn, "(cell, layer_id, tech, config=None)",
                  "Legalize all shapes on a layer of a cell using technology rules.\n\n"
                  "Returns a new `Cell` in which every shape of `layer_id` (a `LayerId`, or a name\n"
                  "looked up in `tech`) is replaced by its legalised polygons, a hole joined to its\n"
                  "outer contour by a zero-width cut; other layers are copied, instances are not.\n"
                  "Without `config`, `LegalizeConfig.from_technology(tech, layer_id)` is used. The\n"
                  "new cell carries the input cell's technology and `auto_check`; the input is\n"
                  "unchanged. A layer holding a path with Round ends stops the call.");
}

// Ties Bound<LegalizeConfig>::type to make_legalize_config, as the other class files do.
VEMRA_PY_CLASS_ACCESSOR(Bound<LegalizeConfig>::type, make_legalize_config)

}  // namespace vemra::py
