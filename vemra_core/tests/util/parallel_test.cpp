#include "util/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "support/stops.hpp"
#include "util/prefault.hpp"

// Allocation failure injection for this test program: when armed, the
// n-th call of the global operator new from then on throws std::bad_alloc.
namespace {
std::atomic<long> g_allocations_until_failure{-1};
}  // namespace

void* operator new(std::size_t size) {
  if (g_allocations_until_failure.load() >= 0 && g_allocations_until_failure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The pair replaces the library's, so free() does match this operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace vemra {
namespace {

TEST(RunInParallel, runs_every_piece_once) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
    std::vector<std::atomic<int>> calls(count);
    run_in_parallel(count, [&](size_t k) { ++calls[k]; });
    for (size_t k = 0; k < count; ++k) EXPECT_EQ(calls[k].load(), 1) << count << " pieces, piece " << k;
  }
}

TEST(RunInParallel, failures_surface_on_the_calling_thread_after_all_pieces_ran) {
  std::atomic<int> ran{0};
  try {
    run_in_parallel(6, [&](size_t k) {
      ++ran;
      if (k == 4) throw std::runtime_error("piece 4");
      if (k == 2) throw std::runtime_error("piece 2");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "piece 2");  // the first in piece order
  }
  EXPECT_EQ(ran.load(), 6);
  // An internal stop on another thread reaches the caller instead of ending
  // the process.
  std::string message = test::stop_message([] {
    run_in_parallel(3, [](size_t k) {
      if (k == 1) stop("stopped in piece 1");
    });
  });
  EXPECT_NE(message.find("stopped in piece 1"), std::string::npos) << message;
}

TEST(RunInParallel, an_allocation_failure_anywhere_in_start_up_runs_all_pieces_or_none) {
  // Whichever allocation fails (the bookkeeping or a thread's start-up
  // record), either every piece runs once and the call returns, or the
  // failure comes out before any piece ran. Never a terminated process.
  int starts_failed = 0;
  for (long failing = 0; failing < 12; ++failing) {
    std::vector<std::atomic<int>> calls(5);
    bool threw = false;
    g_allocations_until_failure = failing;
    try {
      run_in_parallel(calls.size(), [&](size_t k) { ++calls[k]; });
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool fired = g_allocations_until_failure.exchange(-1) < 0;
    for (size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].load(), threw ? 0 : 1) << "allocation " << failing << " failed, piece " << k;
    }
    starts_failed += fired && !threw;
  }
  // Some of the failures must have hit a thread start rather than the set-up.
  EXPECT_GT(starts_failed, 0);
}

TEST(Prefault, leaves_the_contents_alone) {
  // Big enough to be split between threads; edges not on page boundaries.
  std::vector<uint8_t> buffer((size_t{40} << 20) + 123);
  for (size_t i = 0; i < buffer.size(); i += 4093) buffer[i] = static_cast<uint8_t>(i);
  prefault(buffer.data() + 1, buffer.size() - 2);
  prefault(nullptr, 1 << 30);
  for (size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], i % 4093 == 0 ? static_cast<uint8_t>(i) : 0) << i;
  }
  std::vector<uint64_t> list;
  list.reserve(size_t{4} << 20);
  list.push_back(7);
  prefault_capacity(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], 7u);
}

}  // namespace
}  // namespace vemra
