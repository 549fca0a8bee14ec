// A cell's handle inside a library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vemra {

class CellId {
 public:
  constexpr CellId() = default;  // Detached
  static constexpr CellId detached() { return CellId(); }
  static constexpr CellId id(uint32_t n) { return CellId(n); }

  constexpr bool is_detached() const { return detached_; }
  constexpr bool is_id() const { return !detached_; }
  // The number of an Id handle (0 for Detached).
  constexpr uint32_t number() const { return n_; }

  friend constexpr bool operator==(const CellId& a, const CellId& b) {
    return a.detached_ == b.detached_ && (a.detached_ || a.n_ == b.n_);
  }

 private:
  constexpr explicit CellId(uint32_t n) : detached_(false), n_(n) {}
  bool detached_ = true;
  uint32_t n_ = 0;
};

// "Detached" or "Id(7)"
std::string debug_text(const CellId& id);

}  // namespace vemra

template <>
struct std::hash<vemra::CellId> {
  size_t operator()(const vemra::CellId& id) const noexcept {
    return id.is_detached() ? size_t{0x9e3779b97f4a7c15ull} : std::hash<uint64_t>{}(uint64_t{id.number()} + 1);
  }
};
