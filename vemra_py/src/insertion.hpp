// Shape insertion into a Cell object, checked against its bound technology
// when checking is on, with one Python warning per violation it introduces.
#pragma once

#include <optional>

#include "cell.hpp"
#include "geo/shape.hpp"

namespace vemra::py {

// Inserts a copy of `shape` on `layer` and compacts the cell's outlines. With
// `check` (or, when unset, the cell's auto_check) true and a technology bound,
// every violation that the insertion introduces is reported through
// `warnings.warn(text, UserWarning, 1)`, so that the warning names the script
// line that called into the module, once the shape is stored: an exception
// that a warning raises propagates and the shape stays; a check that stops
// leaves the cell as it was.
void add_shape_inner(PyCellValue& cell, LayerId layer, Shape shape, std::optional<bool> check);

// The polygon (x0 - e, y0 - e), (x1 + e, y0 - e), (x1 + e, y1 + e),
// (x0 - e, y1 + e) around the box stored in `inner`, computed in 64 bits.
// Raises OverflowError when a corner leaves the signed 32-bit range and
// ValueError for a shape without vertices (it has no box to grow).
Shape enclosing_polygon(const Shape& inner, uint32_t enclosure);

}  // namespace vemra::py
