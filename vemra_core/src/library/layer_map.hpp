// The layers of a cell by id, shared between copies until one side changes
// a layer: copying a cell costs a pointer per layer, not a copy of every
// shape, and value semantics stay as they were (a change through one copy is
// never seen through another).
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "library/layer.hpp"
#include "rules/layer_id.hpp"

namespace vemra {

class LayerMap {
  using Map = std::unordered_map<LayerId, std::shared_ptr<Layer>>;

 public:
  // What iteration yields: `const auto& [id, layer] : map` reads a layer in
  // place, and so does `it->second`. Never a way to change the layer.
  struct Entry {
    const LayerId& first;
    const Layer& second;
  };

  class const_iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = Entry;

    const_iterator() = default;
    explicit const_iterator(Map::const_iterator it) : it_(it) {}

    Entry operator*() const { return Entry{it_->first, *it_->second}; }
    struct Arrow {
      Entry entry;
      const Entry* operator->() const { return &entry; }
    };
    Arrow operator->() const { return Arrow{**this}; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++it_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }

   private:
    Map::const_iterator it_;
  };
  using iterator = const_iterator;

  LayerMap() = default;
  // Shares every layer with `other`; each is copied when either side first
  // changes it.
  LayerMap(const LayerMap& other) = default;
  LayerMap& operator=(const LayerMap& other) = default;
  LayerMap(LayerMap&&) noexcept = default;
  LayerMap& operator=(LayerMap&&) noexcept = default;

  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const_iterator begin() const { return const_iterator(map_.begin()); }
  const_iterator end() const { return const_iterator(map_.end()); }
  const_iterator find(const LayerId& id) const { return const_iterator(map_.find(id)); }
  bool contains(const LayerId& id) const { return map_.contains(id); }
  // Nothing for a layer that is not in the map.
  const Layer* get(const LayerId& id) const;
  // Stops with std::out_of_range for a layer that is not in the map.
  const Layer& at(const LayerId& id) const;

  // The layer, this map's own to change: copied first when another map still
  // shares it. Nothing for a layer that is not in the map.
  Layer* edit(const LayerId& id);
  // The same, stopping with std::out_of_range for a layer not in the map.
  Layer& edit_at(const LayerId& id);
  // The same, creating an empty layer when missing; `created` tells which.
  struct Edited {
    Layer& layer;
    bool created;
  };
  Edited edit_or_create(const LayerId& id);
  // Puts `layer` under its id unless that id is present; true when it did.
  bool insert(Layer layer);
  void erase(const LayerId& id) { map_.erase(id); }
  void clear() { map_.clear(); }

 private:
  // Copies the layer behind `slot` unless this map is its only holder.
  static Layer& own(std::shared_ptr<Layer>& slot);

  Map map_;
};

}  // namespace vemra
