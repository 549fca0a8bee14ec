#include "util/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "util/parallel.hpp"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace vemra {

namespace {

// Below this a single thread's page faults are cheap enough.
constexpr size_t kMinBytes = size_t{16} << 20;
// Each thread takes at least this much.
constexpr size_t kBytesPerThread = size_t{8} << 20;
constexpr unsigned kMaxThreads = 8;

void populate(uintptr_t from, uintptr_t to) {
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

void prefault(void* data, size_t bytes) {
  if (data == nullptr || bytes < kMinBytes) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (end <= begin) return;

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned parts = static_cast<unsigned>(
      std::min<size_t>({size_t{kMaxThreads}, size_t{cores}, (end - begin) / kBytesPerThread}));
  if (parts <= 1) return populate(begin, end);
  const uintptr_t step = ((end - begin) / parts + page - 1) & ~(page - 1);

  run_in_parallel(parts, [&](size_t k) {
    const uintptr_t from = begin + k * step;
    populate(from, k + 1 == parts ? end : std::min(end, from + step));
  });
}

}  // namespace vemra
