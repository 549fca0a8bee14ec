/*
 * Formats a Vertex as debug text with its two coordinates.
 */
#include "geo/vertex.hpp"

#include <fmt/format.h>

namespace vemra {

std::string debug_text(const Vertex& v) {
  return fmt::format("Vertex {{ x: {}, y: {} }}", v.x, v.y);
}

}  // namespace vemra
