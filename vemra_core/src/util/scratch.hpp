// Working buffers that keep their memory from one use to the next on a
// thread. A large operation's buffers are otherwise fresh pages each time it
// runs, and the allocator hands their memory back to the system when they
// are freed: faulting the pages in again can cost as much as the work done
// in them. What a thread keeps between uses is bounded by one budget over
// all its buffers together, so that one huge operation does not leave its
// buffers held for the life of the process.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace vemra {

// Bytes each thread may keep, over all Scratch buffers, between uses.
inline constexpr size_t kScratchKeptBytes = size_t{32} << 20;

// Bytes the calling thread keeps now in Scratch buffers that are not lent.
inline size_t& scratch_kept_bytes() {
  thread_local size_t kept = 0;
  return kept;
}

// A vector lent, empty, to one user at a time on each thread. On return its
// capacity stays with the thread for the next loan if the thread's kept
// bytes stay within kScratchKeptBytes, else it is freed. Tag tells apart
// buffers of one type that are in use at once. A loan taken while the
// buffer is already lent (a nested use) gets a vector of its own.
template <class T, class Tag>
class Scratch {
 public:
  Scratch() {
    lend();
    v_->clear();
  }
  // A loan of `n` elements whose values are unspecified: those the last loan
  // left, and zeros only where the buffer grows past its size then. For
  // buffers written in full before they are read, which then skip clearing.
  explicit Scratch(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "left values must be valid ones");
    lend();
    v_->resize(n);
  }
  ~Scratch() {
    if (v_ == &own_) return;
    Slot& slot = kept();
    const size_t bytes = v_->capacity() * sizeof(T);
    if (bytes > kScratchKeptBytes - scratch_kept_bytes()) {
      *v_ = std::vector<T>{};
    } else {
      slot.counted = bytes;
      scratch_kept_bytes() += bytes;
    }
    slot.lent = false;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::vector<T>& operator*() { return *v_; }
  std::vector<T>* operator->() { return v_; }

 private:
  struct Slot {
    std::vector<T> v;
    size_t counted = 0;  // bytes of v in scratch_kept_bytes()
    bool lent = false;
  };
  void lend() {
    Slot& slot = kept();
    if (!slot.lent) {
      slot.lent = true;
      scratch_kept_bytes() -= slot.counted;
      slot.counted = 0;
      v_ = &slot.v;
    } else {
      v_ = &own_;
    }
  }
  static Slot& kept() {
    thread_local Slot slot;
    return slot;
  }

  std::vector<T>* v_;
  std::vector<T> own_;
};

}  // namespace vemra
