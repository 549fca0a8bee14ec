// GDSII layer and datatype: the key of every per-layer map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vemra {

struct LayerId {
  uint16_t layer = 0;
  uint16_t datatype = 0;

  friend bool operator==(const LayerId&, const LayerId&) = default;
};

// "LayerId { layer: 1, datatype: 0 }"
std::string debug_text(const LayerId& id);

}  // namespace vemra

template <>
struct std::hash<vemra::LayerId> {
  size_t operator()(const vemra::LayerId& id) const noexcept {
    return std::hash<uint32_t>{}((uint32_t{id.layer} << 16) | id.datatype);
  }
};
