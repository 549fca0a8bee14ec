// The module's classes: which core value each wraps, and its type object.
#pragma once

#include "binding/object.hpp"
#include "cell.hpp"
#include "drc_results.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"
#include "insertion/placement.hpp"
#include "layer_records.hpp"
#include "legalize/config.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "rules.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"
#include "technology/technology.hpp"

// VEMRA_PY_BIND specializes Bound for one core type. type() gives the Python type object that
// wraps values of that type, and `name` gives the class name a script sees. A
// VEMRA_PY_CLASS_ACCESSOR line, such as the ones in drc_results.cpp and enums.cpp, defines type()
// and builds the class with a make_ function.
#define VEMRA_PY_BIND(core_type, py_name)        \
  template <>                                    \
  struct Bound<core_type> {                      \
    static PyTypeObject* type();                 \
    static constexpr const char* name = py_name; \
  };

namespace vemra::py {

// Each line pairs a wrapped value type with its script-facing class name. The binding payloads
// PyCellValue and Py...Value appear under plain names such as "Cell" and "DrcReport". The core
// types keep their own names, except DRCRule, which becomes "DrcRule".
VEMRA_PY_BIND(vemra::Vertex, "Vertex")
VEMRA_PY_BIND(vemra::LayerId, "LayerId")
VEMRA_PY_BIND(vemra::CellId, "CellId")
VEMRA_PY_BIND(vemra::Instance, "Instance")
VEMRA_PY_BIND(vemra::Gap, "Gap")
VEMRA_PY_BIND(vemra::Orientation, "Orientation")
VEMRA_PY_BIND(vemra::EndStyle, "EndStyle")
VEMRA_PY_BIND(vemra::FillStyle, "FillStyle")
VEMRA_PY_BIND(vemra::Rectangle, "Rectangle")
VEMRA_PY_BIND(vemra::Polygon, "Polygon")
VEMRA_PY_BIND(vemra::Path, "Path")
VEMRA_PY_BIND(vemra::Shape, "Shape")
VEMRA_PY_BIND(vemra::LayerStyle, "LayerStyle")
VEMRA_PY_BIND(vemra::Technology, "Technology")
VEMRA_PY_BIND(vemra::Library, "Library")
VEMRA_PY_BIND(PyCellValue, "Cell")
VEMRA_PY_BIND(vemra::Design, "Design")
VEMRA_PY_BIND(vemra::SourceContext, "SourceContext")
VEMRA_PY_BIND(PyDrcViolationValue, "DrcViolation")
VEMRA_PY_BIND(PyDrcReportValue, "DrcReport")
VEMRA_PY_BIND(PyDrcResultValue, "DrcResult")
VEMRA_PY_BIND(PyLayerDefValue, "LayerDef")
VEMRA_PY_BIND(PyViaLayerValue, "ViaLayer")
VEMRA_PY_BIND(PyElectricalParameterValue, "ElectricalParameter")
VEMRA_PY_BIND(vemra::DRCRule, "DrcRule")
VEMRA_PY_BIND(PyRuleListValue, "RuleList")
VEMRA_PY_BIND(vemra::LegalizeConfig, "LegalizeConfig")
// Made on first use by iter() of a RuleList; not a module attribute.
VEMRA_PY_BIND(PyRuleListIterValue, "PyRuleListIter")

}  // namespace vemra::py
