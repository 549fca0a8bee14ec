/*
 * Formats a LayerId as structural debug text, naming both of its fields.
 */
#include "rules/layer_id.hpp"

#include <fmt/format.h>

namespace vemra {

std::string debug_text(const LayerId& id) {
  return fmt::format("LayerId {{ layer: {}, datatype: {} }}", id.layer, id.datatype);
}

}  // namespace vemra
