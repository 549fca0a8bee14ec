// Payloads of the Cell, Library and Design classes.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "binding/convert.hpp"
#include "insertion/insertion_check.hpp"
#include "library/cell.hpp"
#include "library/library.hpp"
#include "project/design.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"

namespace vemra::py {

// A Cell object: the core cell, its own copy of a bound technology, and
// whether add_shape checks by default.
struct PyCellValue {
  Cell cell;
  std::optional<Technology> tech;
  bool auto_check = true;
  // What checked insertions know of the cell's shapes, so that each re-checks
  // only the neighbourhood of its shape; rebuilt when the cell changed by
  // other means.
  InsertionChecker checker = {};
};

// A layer given as a LayerId object or as a layer name.
struct LayerArg {
  std::variant<LayerId, std::string> value;
};

// The LayerId of a layer argument: an id as it stands, a name through the
// bound technology (names first, then abbreviations). Raises ValueError when
// there is no technology or the name is unknown.
LayerId resolve_layer(const PyCellValue& cell, const LayerArg& layer);

// The Library behind a library argument: the object itself, or the Library
// an object holds in its `_inner` attribute (a failing attribute read raises
// unchanged; anything else there is a conversion TypeError). New reference.
PyObject* library_object(PyObject* library);

template <>
struct Converter<LayerArg> {
  static LayerArg from(PyObject* o);
};

}  // namespace vemra::py
