// The library that the GDSII tests write: every shape kind, both datatype
// extremes and one instance per orientation.
#pragma once

#include "library/library.hpp"

namespace vemra::gds_test {

inline constexpr Orientation kAllOrientations[] = {Orientation::R0,    Orientation::R90,  Orientation::R180,
                                                   Orientation::R270,  Orientation::MX,   Orientation::MX90,
                                                   Orientation::MX180, Orientation::MX270};

// SUB holds one rectangle on 7/0. TOP holds a rectangle (0,0)-(5,3) on
// 1/65535, an open triangle on 2/0, a Square path of width 4 and a Round
// path of width 6 on 3/0, and one SUB instance per orientation in the order
// above, at (1000 i, -1000 i) except MX90 at (100, 50).
inline Library sample_library() {
  Library lib("demo");
  Cell sub("SUB");
  sub.add_shape_unchecked({7, 0}, Rectangle::make({0, 0}, {2, 1}));
  CellId sub_id = lib.add_cell(std::move(sub));
  Cell top("TOP");
  top.add_shape_unchecked({1, 65535}, Rectangle::make({0, 0}, {5, 3}));
  top.add_shape_unchecked({2, 0}, Polygon::make({{0, 0}, {10, 0}, {10, 10}}));
  top.add_shape_unchecked({3, 0}, Path::make({{0, 0}, {20, 0}, {20, 20}}, 4, EndStyle::Square));
  top.add_shape_unchecked({3, 0}, Path::make({{0, 30}, {20, 30}}, 6, EndStyle::Round));
  int32_t i = 0;
  for (Orientation o : kAllOrientations) {
    Translate tr = o == Orientation::MX90 ? Translate{100, 50, o} : Translate{1000 * i, -1000 * i, o};
    top.add_instance(Instance{"i", sub_id, tr}, lib);
    ++i;
  }
  lib.add_cell(std::move(top));
  return lib;
}

}  // namespace vemra::gds_test
