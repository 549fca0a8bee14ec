// Shape and its read-only views Rectangle, Polygon and Path. Every accessor
// returns a new object holding a copy.
#include "classes.hpp"
#include "geo/offset.hpp"

namespace vemra::py {
namespace {

// ---- Rectangle ----

PyObject* rectangle_lower_left(PyObject* self, void*) {
  // The getter goes through shared_getter, the read-only access path. The lambda only reads the
  // corner and wraps it, so the Rectangle held by self is never changed.
  return shared_getter<Rectangle>(self, [](const Rectangle& r) { return wrap(r.lower_left); });
}

PyObject* rectangle_upper_right(PyObject* self, void*) {
  return shared_getter<Rectangle>(self, [](const Rectangle& r) { return wrap(r.upper_right); });
}

// There is no constructor here, so in this file Rectangle objects come only from
// Shape.get_rectangle. Python code reads them through the two corner properties.
PyTypeObject* make_rectangle() {
  return make_class<Rectangle>({
      .name = "Rectangle",
      .properties = {property("lower_left", rectangle_lower_left), property("upper_right", rectangle_upper_right)},
  });
}

// ---- Polygon ----

PyObject* polygon_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The trailing 1 is the number of required parameters, so `vertices` must be given. The name
  // string identifies this call in argument errors.
  static constexpr Signature sig{"Polygon.__new__()", {"vertices"}, 1};
  // The object is built from the `type` passed in rather than a fixed class, and its value is
  // whatever Polygon::make returns for the converted vertex list.
  return function_call(sig, args, kwargs,
                       [&](Args& a) { return new_object(type, Polygon::make(a.get<std::vector<Vertex>>(0))); });
}

// This is a static method using the vector-call form (argument array, count and keyword names),
// while polygon_new receives the classic tuple and dict.
PyObject* polygon_rect(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Polygon.rect()", {"w", "h"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto w = a.get<int32_t>(0);
    auto h = a.get<int32_t>(1);
    // The corners go (0,0), (w,0), (w,h), (0,h), which runs counterclockwise when w and h have the
    // same sign. For example, w=3 and h=2 gives (0,0),(3,0),(3,2),(0,2). With w=-3 and h=2 the
    // same order runs clockwise.
    return wrap(Polygon::make({{0, 0}, {w, 0}, {w, h}, {0, h}}));
  });
}

PyObject* polygon_vertices(PyObject* self, void*) {
  // Polygon's vertex container is turned into a std::vector before conversion, unlike Path, whose
  // vertices() result is passed to to_py directly.
  return shared_getter<Polygon>(self, [](const Polygon& p) { return to_py(p.vertices().to_vector()); });
}

PyTypeObject* make_polygon() {
  return make_class<Polygon>({
      .name = "Polygon",
      .text_signature = "(vertices)",
      .constructor = polygon_new,
      .methods = {static_method("rect", polygon_rect, "(w, h)",
                                "CCW axis-aligned rectangle of width `w` and height `h`, with the\n"
                                "lower-left corner at the local origin.\n\n"
                                "Use it as the `footprint` of is_legal_placement and max_legal_translation,\n"
                                "which move it to their `position` / `start`.")},
      .properties = {property("vertices", polygon_vertices)},
  });
}

// ---- Path ----

PyObject* path_vertices(PyObject* self, void*) {
  // This is a read-only view of the path's centre-line points, copied into a Python value.
  return shared_getter<Path>(self, [](const Path& p) { return to_py(p.vertices()); });
}

PyObject* path_width(PyObject* self, void*) {
  return shared_getter<Path>(self, [](const Path& p) { return to_py(p.width()); });
}

// The Python property is spelled `endstyle`, while Shape.path takes the keyword `end_style`.
PyObject* path_endstyle(PyObject* self, void*) {
  return shared_getter<Path>(self, [](const Path& p) { return wrap(p.end_style()); });
}

// Path has no constructor here, so Paths are built through Shape.path, which takes all three parts
// at once.
PyTypeObject* make_path() {
  return make_class<Path>({
      .name = "Path",
      .properties = {property("vertices", path_vertices), property("width", path_width),
                     property("endstyle", path_endstyle)},
  });
}

// ---- Shape ----

PyObject* shape_rect(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // All four coordinates are required integers. They are passed to Rectangle::make exactly as
  // given, two per corner.
  static constexpr Signature sig{"Shape.rect()", {"x1", "y1", "x2", "y2"}, 4};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto x1 = a.get<int32_t>(0);
    auto y1 = a.get<int32_t>(1);
    auto x2 = a.get<int32_t>(2);
    auto y2 = a.get<int32_t>(3);
    // The rectangle is wrapped in a Shape, so Python receives a Shape rather than a Rectangle.
    // Call get_rectangle to reach the inner view.
    return wrap(Shape(Rectangle::make({x1, y1}, {x2, y2})));
  });
}

PyObject* shape_rectangle(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // This is the same as Shape.rect, but it takes two Vertex objects instead of four integers.
  static constexpr Signature sig{"Shape.rectangle()", {"p1", "p2"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto p1 = a.get<Vertex>(0);
    auto p2 = a.get<Vertex>(1);
    return wrap(Shape(Rectangle::make(p1, p2)));
  });
}

PyObject* shape_polygon(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The keyword here is `points`, while Polygon's own constructor uses `vertices`.
  static constexpr Signature sig{"Shape.polygon()", {"points"}, 1};
  return function_call(sig, args, nargs, kwnames,
                       [&](Args& a) { return wrap(Shape(Polygon::make(a.get<std::vector<Vertex>>(0)))); });
}

PyObject* shape_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The count is 3, so width and end_style must both be passed. None of the three parameters has a
  // default.
  static constexpr Signature sig{"Shape.path()", {"points", "width", "end_style"}, 3};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto points = a.get<std::vector<Vertex>>(0);
    auto width = a.get<int32_t>(1);
    auto end_style = a.get<EndStyle>(2);
    // `points` is moved into Path::make because it is not used after this line.
    return wrap(Shape(Path::make(std::move(points), width, end_style)));
  });
}

// Methods that take no arguments still go through the matcher, so that a
// stray argument gets the same message as everywhere else.
template <class F>
PyObject* shape_query(const char* full_name, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      F&& f) {
  // The Signature is built on each call, not as a static constexpr, because full_name changes with
  // each caller.
  return guarded<PyObject*>(nullptr, [&] {
    Signature sig{full_name, {}, 0};
    // `a` is never read. Building it is the argument check, and that happens before with_shared
    // reads self.
    Args a(sig, args, nargs, kwnames);
    // The caller's lambda receives the Shape held by self and produces the returned object.
    return with_shared<Shape>(self, f);
  });
}

PyObject* shape_is_rectangle(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.is_rectangle()", self, args, nargs, kwnames,
                     [](const Shape& s) { return to_py(s.is_rectangle()); });
}

PyObject* shape_get_rectangle(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.get_rectangle()", self, args, nargs, kwnames, [](const Shape& s) -> PyObject* {
    // A Shape of another kind gives None instead of an error, so callers either test is_rectangle
    // first or check for None.
    if (!s.is_rectangle()) Py_RETURN_NONE;
    return wrap(s.rectangle());
  });
}

PyObject* shape_is_polygon(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.is_polygon()", self, args, nargs, kwnames,
                     [](const Shape& s) { return to_py(s.is_polygon()); });
}

PyObject* shape_get_polygon(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.get_polygon()", self, args, nargs, kwnames, [](const Shape& s) -> PyObject* {
    // Polygon follows the same None-on-mismatch rule as get_rectangle and get_path.
    if (!s.is_polygon()) Py_RETURN_NONE;
    return wrap(s.polygon());
  });
}

PyObject* shape_is_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.is_path()", self, args, nargs, kwnames, [](const Shape& s) { return to_py(s.is_path()); });
}

PyObject* shape_get_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shape_query("Shape.get_path()", self, args, nargs, kwnames, [](const Shape& s) -> PyObject* {
    if (!s.is_path()) Py_RETURN_NONE;
    return wrap(s.path());
  });
}

// A shared borrow is enough because offset_shape reads the shape and returns new shapes. A
// negative amount shrinks and a positive one grows.
PyObject* shape_offset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Shape.offset()", {"amount"}, 1};
  return method_call<Shape, Borrow::Shared>(sig, self, args, nargs, kwnames, [](Args& a, const Shape& s) {
    auto amount = a.get<int32_t>(0);
    return to_py(offset_shape(s, amount));
  });
}

// Only rect, offset and Polygon.rect carry doc strings. The other methods are registered with
// nullptr docs.
PyTypeObject* make_shape() {
  return make_class<Shape>({
      .name = "Shape",
      .methods =
          {
              static_method("rectangle", shape_rectangle, "(p1, p2)", nullptr),
              static_method("rect", shape_rect, "(x1, y1, x2, y2)",
                            "Convenience constructor: rectangle from corner coordinates `(x1, y1, x2, y2)`.\n"
                            "Equivalent to `Shape.rectangle(Vertex(x1, y1), Vertex(x2, y2))`."),
              static_method("polygon", shape_polygon, "(points)", nullptr),
              static_method("path", shape_path, "(points, width, end_style)", nullptr),
              method("is_rectangle", shape_is_rectangle, "($self)", nullptr),
              method("get_rectangle", shape_get_rectangle, "($self)", nullptr),
              method("is_polygon", shape_is_polygon, "($self)", nullptr),
              method("get_polygon", shape_get_polygon, "($self)", nullptr),
              method("is_path", shape_is_path, "($self)", nullptr),
              method("get_path", shape_get_path, "($self)", nullptr),
              method("offset", shape_offset, "($self, amount)",
                     "Offset this shape outward (positive `amount`) or inward (negative) by\n"
                     "`amount` DBU, returning the resulting integer shapes.\n\n"
                     "A path gives []. A rectangle moves its corners by `amount` and gives one\n"
                     "rectangle, or [] when it collapses. A polygon is offset with mitred corners\n"
                     "and each outline is rounded outward to an integer polygon that contains it;\n"
                     "outlines of fewer than 3 vertices are dropped."),
          },
  });
}

}  // namespace

VEMRA_PY_CLASS_ACCESSOR(Bound<Rectangle>::type, make_rectangle)
VEMRA_PY_CLASS_ACCESSOR(Bound<Polygon>::type, make_polygon)
VEMRA_PY_CLASS_ACCESSOR(Bound<Path>::type, make_path)
VEMRA_PY_CLASS_ACCESSOR(Bound<Shape>::type, make_shape)

}  // namespace vemra::py
