// Sorting member numbers by integer keys in linear time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
// several sorts saves its allocation. Always sorts digit by digit: the
// reference for radix_sort's shortcut.
template <class T, class KeyOf>
void radix_sort_by_digits(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare);

// As radix_sort_by_digits, with the same result, but keys that already lie
// in a few runs, each ascending or strictly descending (lists gathered by
// walking a layout in order, or in order from one point outwards), are put
// in order by turning the descending runs round and merging the runs.
template <class T, class KeyOf>
void radix_sort(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare);

namespace key_sort_detail {

// The digit passes of radix_sort_by_digits over keys from lo to hi.
template <class T, class KeyOf>
void sort_digits(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare, uint64_t lo, uint64_t hi) {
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

// Below this many items a stable comparison sort beats the bucket counts.
inline constexpr size_t kFewItems = 1024;
// Runs worth merging rather than sorting by digits.
inline constexpr size_t kFewRuns = 4;

}  // namespace key_sort_detail

template <class T, class KeyOf>
void radix_sort_by_digits(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare) {
  if (items.size() < 2) return;
  if (items.size() < key_sort_detail::kFewItems) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key_of(a) < key_of(b); });
    return;
  }
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const T& t : items) {
    const uint64_t k = key_of(t);
    lo = std::min(lo, k), hi = std::max(hi, k);
  }
  key_sort_detail::sort_digits(items, key_of, spare, lo, hi);
}

template <class T, class KeyOf>
void radix_sort(std::vector<T>& items, KeyOf key_of, std::vector<T>& spare) {
  using key_sort_detail::kFewRuns;
  const size_t n = items.size();
  if (n < key_sort_detail::kFewItems) {
    radix_sort_by_digits(items, key_of, spare);
    return;
  }
  // Maximal runs as a stable merge sort finds them: from its first two keys
  // on, a run either never falls or always falls. The search stops at the
  // first run past kFewRuns, which random keys reach within a few items, so
  // that they pay for it next to nothing.
  size_t ends[kFewRuns];
  bool falls[kFewRuns];
  size_t runs = 0;
  uint64_t prev = key_of(items.front());
  uint64_t lo = prev, hi = prev;
  size_t i = 1;
  int direction = 0;  // of the current run: 0 while it holds one key
  for (; i < n; ++i) {
    const uint64_t k = key_of(items[i]);
    lo = std::min(lo, k), hi = std::max(hi, k);
    if (direction == 0) {
      direction = k < prev ? -1 : 1;
    } else if (direction > 0 ? k < prev : k >= prev) {
      if (runs + 1 == kFewRuns) {
        runs = kFewRuns + 1;
        ++i;
        break;
      }
      ends[runs] = i, falls[runs] = direction < 0, ++runs;
      direction = 0;
    }
    prev = k;
  }
  if (runs > kFewRuns) {
    for (; i < n; ++i) {
      const uint64_t k = key_of(items[i]);
      lo = std::min(lo, k), hi = std::max(hi, k);
    }
    key_sort_detail::sort_digits(items, key_of, spare, lo, hi);
    return;
  }
  ends[runs] = n, falls[runs] = direction < 0, ++runs;
  // A strictly falling run holds no equal keys: turned round, it is in the
  // order a stable sort leaves it.
  size_t from = 0;
  for (size_t r = 0; r < runs; ++r) {
    if (falls[r])
      std::reverse(items.begin() + static_cast<std::ptrdiff_t>(from),
                   items.begin() + static_cast<std::ptrdiff_t>(ends[r]));
    from = ends[r];
  }
  // Each merge takes the earlier run's item first on equal keys: stable.
  const auto before = [&](const T& a, const T& b) { return key_of(a) < key_of(b); };
  if (runs > 1) spare.resize(n);  // the swaps below keep both at n
  for (size_t r = 1; r < runs; ++r) {
    const auto merged_end = items.begin() + static_cast<std::ptrdiff_t>(ends[r]);
    const auto split = items.begin() + static_cast<std::ptrdiff_t>(ends[r - 1]);
    std::merge(std::make_move_iterator(items.begin()), std::make_move_iterator(split), std::make_move_iterator(split),
               std::make_move_iterator(merged_end), spare.begin(), before);
    std::move(merged_end, items.end(), spare.begin() + static_cast<std::ptrdiff_t>(ends[r]));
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
