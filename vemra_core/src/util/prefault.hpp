// Bringing large fresh buffers into memory ahead of use, several threads at
// a time. Filling a buffer of hundreds of megabytes one page fault after the
// other costs more than the work done in it; the operating system maps the
// pages much faster when several threads ask for parts of the buffer at once.
#pragma once

#include <cstddef>

namespace vemra {

// Asks the operating system to back the pages that lie wholly inside
// [data, data + bytes) with memory now, writable. Only a hint: the contents
// are not changed, and nothing happens for small buffers, where the system
// cannot do it, or when no thread can be started.
void prefault(void* data, size_t bytes);

// The unused capacity of a vector about to be filled.
template <class Vector>
void prefault_capacity(Vector& v) {
  prefault(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(typename Vector::value_type));
}

}  // namespace vemra
