#include "util/scratch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace vemra {
namespace {

struct TagA;
struct TagB;

TEST(Scratch, a_loan_starts_empty_and_the_next_loan_on_the_thread_gets_the_memory_back) {
  const int* kept = nullptr;
  {
    Scratch<int, TagA> s;
    EXPECT_TRUE(s->empty());
    s->assign(1000, 7);
    kept = s->data();
  }
  Scratch<int, TagA> again;
  EXPECT_TRUE(again->empty());
  EXPECT_GE(again->capacity(), 1000u);
  EXPECT_EQ(again->data(), kept);

  // Another thread has its own.
  const int* other = nullptr;
  std::thread([&] {
    Scratch<int, TagA> s;
    s->assign(10, 1);
    other = s->data();
  }).join();
  EXPECT_NE(other, kept);
}

TEST(Scratch, a_sized_loan_keeps_what_the_last_loan_left_and_zeros_only_where_it_grows) {
  struct TagSized;
  const int* kept = nullptr;
  {
    Scratch<int, TagSized> s(6);
    ASSERT_EQ(s->size(), 6u);
    for (int k = 0; k < 6; ++k) (*s)[static_cast<size_t>(k)] = k + 1;
    kept = s->data();
  }
  {
    Scratch<int, TagSized> smaller(4);
    EXPECT_EQ(smaller->data(), kept);
    EXPECT_EQ(*smaller, (std::vector<int>{1, 2, 3, 4}));
  }
  Scratch<int, TagSized> larger(8);
  EXPECT_EQ(*larger, (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
  // A nested loan gets a vector of its own, of the size asked for.
  Scratch<int, TagSized> nested(3);
  EXPECT_NE(&*nested, &*larger);
  EXPECT_EQ(*nested, (std::vector<int>{0, 0, 0}));
  // An ordinary loan still starts empty.
  Scratch<int, TagA> plain;
  EXPECT_TRUE(plain->empty());
}

TEST(Scratch, nested_loans_and_other_tags_never_share_a_vector) {
  Scratch<int, TagA> outer;
  outer->assign(100, 1);
  {
    Scratch<int, TagA> nested;
    Scratch<int, TagB> other;
    EXPECT_NE(&*nested, &*outer);
    EXPECT_NE(&*other, &*outer);
    nested->assign(50, 2);
    other->assign(50, 3);
  }
  ASSERT_EQ(outer->size(), 100u);
  for (int v : *outer) ASSERT_EQ(v, 1);
}

TEST(Scratch, a_buffer_beyond_the_kept_size_is_freed_when_returned) {
  {
    Scratch<uint8_t, TagB> s;
    s->resize(kScratchKeptBytes + 1);
  }
  Scratch<uint8_t, TagB> again;
  EXPECT_EQ(again->capacity(), 0u);
}

TEST(Scratch, the_kept_budget_is_shared_by_all_buffers_of_a_thread) {
  // On a thread of its own, so that nothing kept by other tests counts.
  std::thread([] {
    constexpr size_t kBig = kScratchKeptBytes / 2 + 1;  // two do not fit together
    const uint8_t* first = nullptr;
    {
      Scratch<uint8_t, TagA> a;
      a->reserve(kBig);
      first = a->data();
    }
    EXPECT_EQ(scratch_kept_bytes(), kBig);
    {
      Scratch<uint32_t, TagB> b;  // another type and tag: same budget
      b->reserve(kBig / sizeof(uint32_t) + 1);
    }
    EXPECT_EQ(scratch_kept_bytes(), kBig);  // the second was freed
    {
      Scratch<uint32_t, TagB> b;
      EXPECT_EQ(b->capacity(), 0u);
      Scratch<uint8_t, TagA> a;
      EXPECT_EQ(a->data(), first);          // the first was kept
      EXPECT_EQ(scratch_kept_bytes(), 0u);  // lent memory is not counted as kept
    }
    // a, returned first, is kept again; b holds nothing.
    EXPECT_EQ(scratch_kept_bytes(), kBig);
    {
      Scratch<uint8_t, TagA> a;
      Scratch<uint32_t, TagB> b;
      b->assign(100, 1u);
      EXPECT_GE(a->capacity(), kBig);
    }
    // Small buffers still fit beside the big one.
    EXPECT_EQ(scratch_kept_bytes(), kBig + 100 * sizeof(uint32_t));
  }).join();
}

}  // namespace
}  // namespace vemra
