#include "util/parallel.hpp"

#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vemra {

void run_in_parallel(size_t count, const std::function<void(size_t)>& work) {
  if (count == 0) return;
  // An exception must not leave a thread (that would end the process): each
  // piece keeps its own, and the first is thrown again here.
  std::vector<std::exception_ptr> failed(count);
  auto piece = [&](size_t k) {
    try {
      work(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  size_t next = 1;
  try {
    for (; next < count; ++next) threads.emplace_back(piece, next);
  } catch (const std::system_error&) {
    // No more threads: this one takes the pieces not yet started.
  } catch (const std::bad_alloc&) {
    // A thread's start-up record could not be allocated: the same.
  }
  piece(0);
  for (size_t k = next; k < count; ++k) piece(k);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace vemra
