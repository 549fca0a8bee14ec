// The module's classes: which core value each wraps, and its type object.
#pragma once

#include "binding/object.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "library/layer_id.hpp"
#include "project/technology.hpp"

#define VEMRA_PY_BIND(core_type, py_name)           \
  template <>                                       \
  struct Bound<core_type> {                         \
    static PyTypeObject* type();                    \
    static constexpr const char* name = py_name;    \
  };

namespace vemra::py {

VEMRA_PY_BIND(vemra::Vertex, "Vertex")
VEMRA_PY_BIND(vemra::LayerId, "LayerId")
VEMRA_PY_BIND(vemra::CellId, "CellId")
VEMRA_PY_BIND(vemra::Instance, "Instance")
VEMRA_PY_BIND(vemra::Orientation, "Orientation")
VEMRA_PY_BIND(vemra::EndStyle, "EndStyle")
VEMRA_PY_BIND(vemra::FillStyle, "FillStyle")
VEMRA_PY_BIND(vemra::Rectangle, "Rectangle")
VEMRA_PY_BIND(vemra::Polygon, "Polygon")
VEMRA_PY_BIND(vemra::Path, "Path")
VEMRA_PY_BIND(vemra::Shape, "Shape")

}  // namespace vemra::py
