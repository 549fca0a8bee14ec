#include "library/layer_map.hpp"

#include <fmt/format.h>

#include <atomic>
#include <stdexcept>
#include <utility>

namespace vemra {

const Layer* LayerMap::get(const LayerId& id) const {
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second.get();
}

const Layer& LayerMap::at(const LayerId& id) const {
  auto it = map_.find(id);
  if (it == map_.end()) throw std::out_of_range(fmt::format("no layer {}/{}", id.layer, id.datatype));
  return *it->second;
}

Layer& LayerMap::own(std::shared_ptr<Layer>& slot) {
  if (slot.use_count() == 1) {
    // Another holder that let go just now may have read the layer on its own
    // thread; its reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *slot;
  }
  // The copy is made before the slot lets go of the shared layer, so a copy
  // that runs out of memory leaves the map as it was.
  slot = std::make_shared<Layer>(std::as_const(*slot));
  return *slot;
}

Layer* LayerMap::edit(const LayerId& id) {
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : &own(it->second);
}

Layer& LayerMap::edit_at(const LayerId& id) {
  at(id);
  return *edit(id);
}

LayerMap::Edited LayerMap::edit_or_create(const LayerId& id) {
  auto it = map_.find(id);
  if (it != map_.end()) return Edited{own(it->second), false};
  auto layer = std::make_shared<Layer>(id);
  Layer& out = *layer;
  map_.emplace(id, std::move(layer));
  return Edited{out, true};
}

bool LayerMap::insert(Layer layer) {
  if (map_.contains(layer.id)) return false;
  const LayerId id = layer.id;
  map_.emplace(id, std::make_shared<Layer>(std::move(layer)));
  return true;
}

}  // namespace vemra
