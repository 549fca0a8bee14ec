#include "insertion.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binding/convert.hpp"
#include "drc/new_violations.hpp"
#include "insertion/insertion_check.hpp"

namespace vemra::py {
namespace {

// `warnings` is looked up at each warning, so that a script may replace it.
// Called from native code, stack level 1 is the Python line that made the call.
void warn_user(const std::string& text) {
  Ref warnings = Ref::check(PyImport_ImportModule("warnings"));
  Ref warn = Ref::check(PyObject_GetAttrString(warnings.get(), "warn"));
  Ref message = Ref::check(to_py(text));
  Ref level = Ref::check(PyLong_FromLong(1));
  Ref::check(PyObject_CallFunctionObjArgs(warn.get(), message.get(), PyExc_UserWarning, level.get(), nullptr));
}

}  // namespace

void add_shape_inner(PyCellValue& c, LayerId layer, Shape shape, std::optional<bool> check) {
  if (!check.value_or(c.auto_check) || !c.tech) {
    c.checker.insert_unchecked(c.cell, layer, std::move(shape));
    return;
  }
  // Found before the shape is stored, so that a check that stops leaves the
  // cell as it was; reported once it is stored, so that a warning turned
  // into an error leaves the shape in the cell, as the script then sees it.
  const std::vector<Violation> found = c.checker.check(c.cell, *c.tech, layer, shape);
  c.checker.commit(c.cell, layer, std::move(shape));
  for (const Violation& v : found) warn_user(violation_warning_text(v));
}

Shape enclosing_polygon(const Shape& inner, uint32_t enclosure) {
  const AABB box = inner.aabb();
  if (box == kEmptyAABB) raise(PyExc_ValueError, "inner_shape has no vertices, so there is no box to enclose");
  const int64_t e = enclosure;
  const int64_t x0 = int64_t{box.min.x} - e, y0 = int64_t{box.min.y} - e;
  const int64_t x1 = int64_t{box.max.x} + e, y1 = int64_t{box.max.y} + e;
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  for (int64_t v : {x0, y0, x1, y1}) {
    if (v < lo || v > hi) {
      raise(PyExc_OverflowError,
            fmt::format("enclosure {} around the box ({}, {})-({}, {}) leaves the signed 32-bit coordinate range",
                        enclosure, box.min.x, box.min.y, box.max.x, box.max.y));
    }
  }
  auto v = [](int64_t x, int64_t y) { return Vertex{static_cast<int32_t>(x), static_cast<int32_t>(y)}; };
  return Shape(Polygon::make({v(x0, y0), v(x1, y0), v(x1, y1), v(x0, y1)}));
}

}  // namespace vemra::py
