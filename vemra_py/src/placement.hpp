// Relative placement and the placement queries.
#pragma once

#include "binding/object.hpp"
#include "insertion/placement.hpp"

namespace vemra::py {

// Cell.place_relative and Cell.place_instance_relative, for Cell's method table.
PyMethodDef place_relative_def();
PyMethodDef place_instance_relative_def();

}  // namespace vemra::py
