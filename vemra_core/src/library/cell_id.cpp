/*
 * Formats a cell handle for messages, checking for a detached handle before reading its number.
 */
#include "library/cell_id.hpp"

#include <fmt/format.h>

namespace vemra {

std::string debug_text(const CellId& id) {
  if (id.is_detached()) return "Detached";
  return fmt::format("Id({})", id.number());
}

}  // namespace vemra
