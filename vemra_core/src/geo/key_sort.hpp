// Sorting member numbers by integer keys in linear time.
#pragma once

#include <cstdint>
#include <vector>

namespace vemra {

struct KeyedMember {
  uint64_t key;
  uint32_t member;
};

// Stable sort by key, of which only the lowest `key_bits` bits may be set.
void sort_by_key(std::vector<KeyedMember>& items, int key_bits);

// Order-preserving map of a signed 32-bit value onto unsigned 32 bits.
inline uint64_t ascending_key(int32_t v) {
  return static_cast<uint32_t>(v) ^ 0x80000000u;
}
inline uint64_t descending_key(int32_t v) {
  return ~ascending_key(v) & 0xFFFFFFFFu;
}

}  // namespace vemra
