// Test helper: a small linear congruential generator, so that the random
// inputs of a test are the same on every machine and in every run.
#pragma once

#include <cstdint>

namespace vemra::test {

class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed) {}

  // The next state, all 64 bits.
  uint64_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_;
  }
  // The next state's upper 31 bits.
  uint64_t draw() { return next() >> 33; }
  // A number in [0, bound); bound must not be 0.
  uint64_t below(uint64_t bound) { return draw() % bound; }

 private:
  uint64_t state_;
};

}  // namespace vemra::test
