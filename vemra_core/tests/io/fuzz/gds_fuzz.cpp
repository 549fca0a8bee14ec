// libFuzzer target for the GDSII reader (built by the fuzzing script, not by
// the test suites).
#include "io/fuzz/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemra::fuzz::gds_input(data, size);
  return 0;
}
