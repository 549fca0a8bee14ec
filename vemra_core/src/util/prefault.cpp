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
constexpr size_t kMinBytes = size_t{4} << 20;
// Each thread takes at least this much.
constexpr size_t kBytesPerThread = size_t{2} << 20;
constexpr size_t kMaxThreads = 8;

// Page-aligned parts of the buffer, one per thread; none when not worth it.
struct Parts {
  uintptr_t begin = 0, end = 0, step = 0;
  size_t count = 0;
  uintptr_t from(size_t k) const { return std::min(end, begin + k * step); }
  uintptr_t to(size_t k) const { return k + 1 == count ? end : from(k + 1); }
};

Parts split(void* data, size_t bytes) {
  Parts p;
  if (data == nullptr || bytes < kMinBytes) return p;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return p;
  p.begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  p.end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (p.end <= p.begin) return p;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  p.count = std::clamp<size_t>((p.end - p.begin) / kBytesPerThread, 1, std::min(kMaxThreads, cores));
  p.step = ((p.end - p.begin) / p.count + page - 1) & ~(page - 1);
  return p;
}

// Errors (a kernel without the request, memory freed meanwhile) leave the
// pages to be faulted in on first use, as without the hint.
void populate(uintptr_t from, uintptr_t to) {
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

void prefault(void* data, size_t bytes) {
  const Parts p = split(data, bytes);
  if (p.count == 0) return;
  run_in_parallel(p.count, [&](size_t k) { populate(p.from(k), p.to(k)); });
}

}  // namespace vemra
