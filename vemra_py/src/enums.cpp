// Orientation, EndStyle and FillStyle: closed value sets whose members are
// class attributes created once with the class. They compare equal to each
// other and to ints, have no hash and no constructor.
#include <array>
#include <string_view>

#include "classes.hpp"

namespace vemra::py {
namespace {

// Holds the per-enum tables: the class name, member names in value order, and repr texts. Index i
// stands for enum value i in both add_members and enum_repr.
template <class E>
struct EnumInfo;

template <>
struct EnumInfo<Orientation> {
  static constexpr const char* class_name = "Orientation";
  // The position in this table becomes the value through static_cast, so MX is value 4 and the
  // repr of value 4 is "Orientation.MX".
  static constexpr std::array<const char*, 8> members{"R0", "R90", "R180", "R270", "MX", "MX90", "MX180", "MX270"};
  static constexpr std::array<const char*, 8> texts{"Orientation.R0",    "Orientation.R90",  "Orientation.R180",
                                                    "Orientation.R270",  "Orientation.MX",   "Orientation.MX90",
                                                    "Orientation.MX180", "Orientation.MX270"};
};

template <>
struct EnumInfo<EndStyle> {
  static constexpr const char* class_name = "EndStyle";
  static constexpr std::array<const char*, 3> members{"Butt", "Round", "Square"};
  static constexpr std::array<const char*, 3> texts{"EndStyle.Butt", "EndStyle.Round", "EndStyle.Square"};
};

template <>
struct EnumInfo<FillStyle> {
  static constexpr const char* class_name = "FillStyle";
  static constexpr std::array<const char*, 6> members{"Solid",        "NoFill",     "Diagonal",
                                                      "DiagonalBack", "Horizontal", "Vertical"};
  static constexpr std::array<const char*, 6> texts{"FillStyle.Solid",      "FillStyle.NoFill",
                                                    "FillStyle.Diagonal",   "FillStyle.DiagonalBack",
                                                    "FillStyle.Horizontal", "FillStyle.Vertical"};
};

template <class E>
uint8_t byte_of(PyObject* self) {
  // Reads the wrapped value under a shared borrow and widens it to its byte value.
  return with_shared<E>(self, [](E v) { return static_cast<uint8_t>(v); });
}

template <class E>
PyObject* enum_repr(PyObject* self) {
  return guarded<PyObject*>(nullptr, [&] {
    uint8_t b = byte_of<E>(self);
    const auto& texts = EnumInfo<E>::texts;
    // A byte past the table gives "<invalid>" instead of reading beyond the array.
    return PyUnicode_FromString(b < texts.size() ? texts[b] : "<invalid>");
  });
}

template <class E>
PyObject* enum_int(PyObject* self) {
  // int() gives the stored value; for example, int(Orientation.R180) is 2.
  return guarded<PyObject*>(nullptr, [&] { return to_py(byte_of<E>(self)); });
}

template <class E>
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    // Only == and != are answered. Ordering returns NotImplemented, so Python raises TypeError for
    // <. It also returns NotImplemented when self is not this enum, as in a reflected call.
    if (!is_instance<E>(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    uint8_t a = byte_of<E>(self);
    bool equal = false;
    if (is_instance<E>(other)) {
      equal = a == byte_of<E>(other);
    } else {
      // Any int-like operand compares by value; one that does not convert
      // is simply not ours to compare, never an error.
      PyObject* index = PyNumber_Index(other);
      if (!index) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      // An int too large for long long fails here and falls back to NotImplemented, so == finally
      // compares identity and gives False.
      long long v = PyLong_AsLongLong(index);
      Py_DECREF(index);
      if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      // bool is an int, so EndStyle.Round == True holds, because Round is 1.
      equal = v == a;
    }
    // The result is True for == when the values are equal and for != when they differ.
    return PyBool_FromLong((op == Py_EQ) == equal ? 1 : 0);
  });
}

template <class E>
void add_members(PyTypeObject* type) {
  const auto& members = EnumInfo<E>::members;
  for (size_t i = 0; i < members.size(); ++i) {
    // Each member is a new instance holding value i, set as a class attribute. A failing set
    // raises through ErrorAlreadySet, which stops the class from being built.
    Ref value = Ref::check(new_object(type, static_cast<E>(i)));
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), members[i], value.get()) < 0) {
      throw ErrorAlreadySet{};
    }
  }
}

template <class E>
PyTypeObject* make_enum() {
  // No constructor is given, so the members added by add_members are the only instances the class
  // starts with.
  return make_class<E>({
      .name = EnumInfo<E>::class_name,
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&enum_repr<E>)},
                {Py_nb_int, reinterpret_cast<void*>(&enum_int<E>)},
                {Py_tp_richcompare, reinterpret_cast<void*>(&enum_richcompare<E>)}},
      .add_attributes = &add_members<E>,
  });
}

}  // namespace

// These lines define type() for the three enums, each built by make_enum.
VEMRA_PY_CLASS_ACCESSOR(Bound<Orientation>::type, make_enum<Orientation>)
VEMRA_PY_CLASS_ACCESSOR(Bound<EndStyle>::type, make_enum<EndStyle>)
VEMRA_PY_CLASS_ACCESSOR(Bound<FillStyle>::type, make_enum<FillStyle>)

}  // namespace vemra::py
