// Working buffers that keep their memory from one use to the next on a
// thread. A large operation's buffers are otherwise fresh pages each time it
// runs, and the allocator hands their memory back to the system when they
// are freed: faulting the pages in again can cost as much as the work done
// in them.
#pragma once

#include <cstddef>
#include <vector>

namespace vemra {

// A vector lent, empty, to one user at a time on each thread; its capacity
// stays with the thread for the next loan while it is at most kKeptBytes.
// Tag tells apart buffers of one type that are in use at once. A loan taken
// while the buffer is already lent (a nested use) gets a vector of its own.
template <class T, class Tag>
class Scratch {
 public:
  static constexpr size_t kKeptBytes = size_t{64} << 20;

  Scratch() {
    Slot& slot = kept();
    if (!slot.lent) {
      slot.lent = true;
      v_ = &slot.v;
      v_->clear();
    } else {
      v_ = &own_;
    }
  }
  ~Scratch() {
    if (v_ == &own_) return;
    if (v_->capacity() * sizeof(T) > kKeptBytes) *v_ = std::vector<T>{};
    kept().lent = false;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::vector<T>& operator*() { return *v_; }
  std::vector<T>* operator->() { return v_; }

 private:
  struct Slot {
    std::vector<T> v;
    bool lent = false;
  };
  static Slot& kept() {
    thread_local Slot slot;
    return slot;
  }

  std::vector<T>* v_;
  std::vector<T> own_;
};

}  // namespace vemra
