/*
 * Implements the eight Manhattan orientations and offset placements. apply maps a point by a fixed
 * formula per orientation. compose finds the product of two orientations by mapping the second
 * one's basis images through the first and looking the pair up in the tables. Translate applies
 * its orientation and then adds a wrapping offset, and operator+ chains two placements the same
 * way.
 */
#include "geo/transform.hpp"

#include "errors/stop.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

constexpr int kOrientationCount = 8;

bool is_valid(Orientation o) {
  // The underlying type is unsigned, so checking the upper bound is enough to reject every value
  // other than the eight enumerators.
  return static_cast<int>(o) < kOrientationCount;
}

// Images of the unit vectors (1, 0) and (0, 1), indexed by orientation value.
constexpr int kXImageX[kOrientationCount] = {1, 0, -1, 0, 1, 0, -1, 0};
constexpr int kXImageY[kOrientationCount] = {0, 1, 0, -1, 0, 1, 0, -1};
constexpr int kYImageX[kOrientationCount] = {0, -1, 0, 1, 0, 1, 0, -1};
constexpr int kYImageY[kOrientationCount] = {1, 0, -1, 0, -1, 0, 1, 0};

}  // namespace

Vertex apply(Orientation o, Vertex p) {
  // Negation wraps so that -2147483648 maps without undefined behaviour.
  switch (o) {
    case Orientation::R0:
      return p;
    case Orientation::R90:
      return {wrapping_neg(p.y), p.x};
    case Orientation::R180:
      return {wrapping_neg(p.x), wrapping_neg(p.y)};
    case Orientation::R270:
      return {p.y, wrapping_neg(p.x)};
    case Orientation::MX:
      return {p.x, wrapping_neg(p.y)};
    case Orientation::MX90:
      return {p.y, p.x};
    case Orientation::MX180:
      return {wrapping_neg(p.x), p.y};
    case Orientation::MX270:
      return {wrapping_neg(p.y), wrapping_neg(p.x)};
  }
  // Reached only for a value outside the eight enumerators, since every case above returns.
  stop_unreachable("Orientation value out of range");
}

Orientation compose(Orientation self, Orientation other) {
  if (is_valid(self) && is_valid(other)) {
    const auto b = static_cast<size_t>(other);
    // Example: compose(R90, R90) gives b = 1, and R90 maps (0, 1) to (-1, 0) and (-1, 0) to (0,
    // -1). These match index 2 of the tables, so the result is R180.
    const Vertex ex = apply(self, {kXImageX[b], kXImageY[b]});
    const Vertex ey = apply(self, {kYImageX[b], kYImageY[b]});
    for (int k = 0; k < kOrientationCount; ++k) {
      if (ex == Vertex{kXImageX[k], kXImageY[k]} && ey == Vertex{kYImageX[k], kYImageY[k]}) {
        return static_cast<Orientation>(k);
      }
    }
  }
  stop_unreachable("Orientation composition produced invalid basis vectors");
}

const char* name_of(Orientation o) {
  static constexpr const char* kNames[kOrientationCount] = {"R0", "R90",  "R180",  "R270",
                                                            "MX", "MX90", "MX180", "MX270"};
  if (!is_valid(o)) stop_unreachable("Orientation value out of range");
  return kNames[static_cast<size_t>(o)];
}

bool is_mirrored(Orientation o) {
  // Relies on the four mirrored enumerators following the four rotations.
  return static_cast<int>(o) >= static_cast<int>(Orientation::MX);
}

Vertex Translate::apply(Vertex p) const {
  const Vertex q = vemra::apply(orientation, p);
  return {wrapping_add(q.x, x), wrapping_add(q.y, y)};
}

Translate operator+(const Translate& parent, const Translate& child) {
  // The child's offset lies in the parent's rotated frame, so it is rotated before it is added.
  // Example: parent {10, 0, R90} and child {5, 0, R0} give an offset of (0, 5) and the result {10,
  // 5, R90}.
  const Vertex offset = apply(parent.orientation, {child.x, child.y});
  return Translate{wrapping_add(parent.x, offset.x), wrapping_add(parent.y, offset.y),
                   compose(parent.orientation, child.orientation)};
}

}  // namespace vemra
