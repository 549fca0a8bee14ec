#include "geo/key_sort.hpp"

#include "util/scratch.hpp"

namespace vemra {

namespace {
struct KeySortSpare;  // the second buffer, kept between sorts
}  // namespace

void sort_by_key(std::vector<KeyedMember>& items, int key_bits) {
  const uint64_t mask = key_bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << key_bits) - 1;
  Scratch<KeyedMember, KeySortSpare> spare;
  radix_sort(
      items, [mask](const KeyedMember& k) { return k.key & mask; }, *spare);
}

}  // namespace vemra
