#include "geo/key_sort.hpp"

#include <algorithm>
#include <cstddef>

namespace vemra {

// Least significant digit first; digits on which all keys agree cost one
// counting pass and no move.
void sort_by_key(std::vector<KeyedMember>& items, int key_bits) {
  if (items.size() < 2) return;
  if (items.size() < 1024) {
    // Too few for the bucket counts to pay off.
    std::stable_sort(items.begin(), items.end(),
                     [](const KeyedMember& a, const KeyedMember& b) { return a.key < b.key; });
    return;
  }
  constexpr int kDigit = 11;
  constexpr size_t kBuckets = size_t{1} << kDigit;
  std::vector<KeyedMember> spare;
  std::vector<size_t> count(kBuckets);
  for (int shift = 0; shift < key_bits; shift += kDigit) {
    std::fill(count.begin(), count.end(), 0);
    for (const KeyedMember& k : items) ++count[(k.key >> shift) & (kBuckets - 1)];
    if (count[(items.front().key >> shift) & (kBuckets - 1)] == items.size()) continue;
    size_t sum = 0;
    for (size_t& c : count) {
      size_t here = c;
      c = sum;
      sum += here;
    }
    spare.resize(items.size());
    for (const KeyedMember& k : items) spare[count[(k.key >> shift) & (kBuckets - 1)]++] = k;
    items.swap(spare);
  }
}

}  // namespace vemra
