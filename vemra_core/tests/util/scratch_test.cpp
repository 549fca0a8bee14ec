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
    s->resize(Scratch<uint8_t, TagB>::kKeptBytes + 1);
  }
  Scratch<uint8_t, TagB> again;
  EXPECT_EQ(again->capacity(), 0u);
}

}  // namespace
}  // namespace vemra
