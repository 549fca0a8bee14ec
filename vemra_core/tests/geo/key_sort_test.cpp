#include "geo/key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/lcg.hpp"

namespace vemra {
namespace {

TEST(KeySort, orders_by_key_and_keeps_equal_keys_in_their_order) {
  // Small and large lists (the large ones are sorted digit by digit), full
  // 64-bit keys, keys whose high digits all agree, and many equal keys.
  struct Case {
    size_t count;
    int bits;
    uint64_t mask;
  };
  const Case cases[] = {{10, 64, ~uint64_t{0}},
                        {5000, 64, ~uint64_t{0}},
                        {5000, 33, (uint64_t{1} << 33) - 1},
                        {5000, 40, 0xFF00000000},
                        {5000, 32, 7},
                        {3000, 44, 0}};
  test::Lcg rng(3);
  for (const Case& c : cases) {
    std::vector<KeyedMember> items;
    for (uint32_t k = 0; k < c.count; ++k) {
      const uint64_t state = rng.next();
      items.push_back({(state ^ (state >> 29)) & c.mask, k});
    }
    std::vector<KeyedMember> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const KeyedMember& a, const KeyedMember& b) { return a.key < b.key; });
    sort_by_key(items, c.bits);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t k = 0; k < items.size(); ++k) {
      ASSERT_EQ(items[k].key, expected[k].key) << "count " << c.count << ", position " << k;
      ASSERT_EQ(items[k].member, expected[k].member) << "count " << c.count << ", position " << k;
    }
  }
}

TEST(KeySort, records_sort_stably_by_keys_of_any_span_and_magnitude) {
  // Records carry their own keys: narrow spans far from zero (one pass),
  // spans of odd widths, the whole 64 bits, and keys that agree in the low
  // digits but not the high ones.
  struct Record {
    uint64_t key;
    uint32_t seq;
    double payload;
  };
  struct Case {
    size_t count;
    uint64_t base;
    uint64_t mask;
    int shift;
  };
  const Case cases[] = {{5000, uint64_t{1} << 63, 0x3FF, 0},
                        {5000, 0xFFFF'FFFF'0000'0000, 0x1FFFF, 0},
                        {4000, 0, ~uint64_t{0}, 0},
                        {4000, 12345, 0xFF, 40},
                        {3000, 7, 0, 0},
                        {600, 1, 0xFFFF, 3}};
  test::Lcg rng(11);
  std::vector<Record> spare;
  for (const Case& c : cases) {
    std::vector<Record> items;
    for (uint32_t k = 0; k < c.count; ++k) {
      const uint64_t state = rng.next(), r = state ^ (state >> 29);
      items.push_back({c.base + ((r & c.mask) << c.shift), k, static_cast<double>(r % 1000)});
    }
    std::vector<Record> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    radix_sort(
        items, [](const Record& r) { return r.key; }, spare);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t k = 0; k < items.size(); ++k) {
      ASSERT_EQ(items[k].key, expected[k].key) << "count " << c.count << ", position " << k;
      ASSERT_EQ(items[k].seq, expected[k].seq) << "count " << c.count << ", position " << k;
      ASSERT_EQ(items[k].payload, expected[k].payload) << "count " << c.count << ", position " << k;
    }
  }
}

TEST(KeySort, keys_in_a_few_runs_sort_as_digit_by_digit) {
  // Lists made of runs that rise, fall strictly, fall with ties (not a run
  // that may be turned round), or hold one key throughout, with keys drawn
  // from narrow and wide ranges, so that equal keys meet across runs; up to
  // one run more than the merge takes. Compared with the sort by digits and
  // with a stable comparison sort.
  struct Record {
    uint64_t key;
    uint32_t seq;
  };
  test::Lcg rng(29);
  std::vector<Record> spare, spare_by_digits;
  for (int trial = 0; trial < 400; ++trial) {
    const size_t runs = 1 + rng.below(6);
    const uint64_t range = trial % 3 == 0 ? 50 : (trial % 3 == 1 ? 5000 : uint64_t{1} << 40);
    std::vector<Record> items;
    for (size_t r = 0; r < runs; ++r) {
      const size_t length = rng.below(trial % 2 == 0 ? 3000 : 600);
      std::vector<uint64_t> keys;
      for (size_t k = 0; k < length; ++k) keys.push_back(rng.next() % range);
      switch (rng.below(4)) {
        case 0:
          std::sort(keys.begin(), keys.end());
          break;
        case 1:
          std::sort(keys.begin(), keys.end(), std::greater<>());
          keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
          break;
        case 2:
          std::sort(keys.begin(), keys.end(), std::greater<>());
          break;
        default:
          std::fill(keys.begin(), keys.end(), range / 2);
      }
      for (uint64_t key : keys) items.push_back({key, static_cast<uint32_t>(items.size())});
    }
    std::vector<Record> by_digits = items, expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    radix_sort(
        items, [](const Record& r) { return r.key; }, spare);
    radix_sort_by_digits(
        by_digits, [](const Record& r) { return r.key; }, spare_by_digits);
    ASSERT_EQ(items.size(), expected.size());
    ASSERT_EQ(by_digits.size(), expected.size());
    for (size_t k = 0; k < items.size(); ++k) {
      ASSERT_EQ(items[k].seq, by_digits[k].seq) << "trial " << trial << ", position " << k;
      ASSERT_EQ(items[k].seq, expected[k].seq) << "trial " << trial << ", position " << k;
      ASSERT_EQ(items[k].key, expected[k].key) << "trial " << trial << ", position " << k;
    }
  }
}

TEST(KeySort, signed_values_map_to_keys_in_their_order) {
  const int32_t values[] = {INT32_MIN, -5, -1, 0, 1, 7, INT32_MAX};
  for (size_t k = 0; k + 1 < std::size(values); ++k) {
    EXPECT_LT(ascending_key(values[k]), ascending_key(values[k + 1]));
    EXPECT_GT(descending_key(values[k]), descending_key(values[k + 1]));
    EXPECT_LT(descending_key(values[k]), uint64_t{1} << 32);
  }
}

}  // namespace
}  // namespace vemra
