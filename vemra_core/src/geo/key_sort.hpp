// Sorting member numbers by integer keys in linear time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemra {

struct KeyedMember {
  uint64_t key;
  uint32_t member;
};

// Stable sort by key, of which only the lowest `key_bits` bits may be set.
void sort_by_key(std::vector<KeyedMember>& items, int key_bits);

// Stable sort of any records by an unsigned 64-bit key(record), least
// significant digit first over only the bits in which the keys differ (the
// span from the least to the greatest key), so that keys in a narrow range
// cost one or two passes whatever their magnitude; a digit on which all keys
// agree costs a counting pass and no move. `spare` is scratch of
// the same type, left in an unspecified state; passing one buffer to
// several sorts saves its allocation.
template <class T, class KeyOf>
void radix_sort(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare) {
  if (items.size() < 2) return;
  if (items.size() < 1024) {
    // Too few for the bucket counts to pay off.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key_of(a) < key_of(b); });
    return;
  }
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const T& t : items) {
    const uint64_t k = key_of(t);
    lo = std::min(lo, k), hi = std::max(hi, k);
  }
  const int bits = std::bit_width(hi - lo);
  if (bits == 0) return;
  // Digits of equal width, none wider than 11 bits (the counts stay in L1).
  const int passes = (bits + 10) / 11;
  const int digit = (bits + passes - 1) / passes;
  const uint64_t mask = (uint64_t{1} << digit) - 1;
  const size_t buckets = size_t{1} << digit;
  // The counts of every digit in one read of the items: a large sort then
  // reads them once more per digit, to move them, and no more.
  std::vector<size_t> count(buckets * static_cast<size_t>(passes), 0);
  for (const T& t : items) {
    const uint64_t k = key_of(t) - lo;
    for (int p = 0; p < passes; ++p) ++count[static_cast<size_t>(p) * buckets + ((k >> (p * digit)) & mask)];
  }
  spare.resize(items.size());  // written before it is read: no need to clear
  for (int p = 0; p < passes; ++p) {
    const int shift = p * digit;
    size_t* const first = count.data() + static_cast<size_t>(p) * buckets;
    // A digit on which all keys agree moves nothing.
    if (first[((key_of(items.front()) - lo) >> shift) & mask] == items.size()) continue;
    size_t sum = 0;
    for (size_t* c = first; c != first + buckets; ++c) {
      const size_t here = *c;
      *c = sum;
      sum += here;
    }
    for (T& t : items) spare[first[((key_of(t) - lo) >> shift) & mask]++] = std::move(t);
    items.swap(spare);
  }
}

// Order-preserving map of a signed 32-bit value onto unsigned 32 bits.
inline uint64_t ascending_key(int32_t v) {
  return static_cast<uint32_t>(v) ^ 0x80000000u;
}
inline uint64_t descending_key(int32_t v) {
  return ~ascending_key(v) & 0xFFFFFFFFu;
}
// Order-preserving map of a signed 64-bit value onto unsigned 64 bits.
inline uint64_t ascending_key64(int64_t v) {
  return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
}

}  // namespace vemra
