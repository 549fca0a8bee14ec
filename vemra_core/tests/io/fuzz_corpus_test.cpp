// Replays the fuzzing seed corpus (and any crash reproducers added to it)
// through the same entry points as the fuzz targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/fuzz/fuzz_entries.hpp"

namespace vemra {
namespace {

const std::filesystem::path kCorpus = std::filesystem::path(__FILE__).parent_path() / "fuzz" / "corpus";

size_t replay(const char* kind, void (*entry)(const uint8_t*, size_t)) {
  size_t n = 0;
  for (const auto& f : std::filesystem::directory_iterator(kCorpus / kind)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(f.path().string());
    entry(bytes.data(), bytes.size());
    ++n;
  }
  return n;
}

TEST(FuzzCorpus, gds_seeds_replay_without_failure) {
  ::testing::internal::CaptureStderr();  // import warnings are expected
  size_t n = replay("gds", fuzz::gds_input);
  ::testing::internal::GetCapturedStderr();
  EXPECT_GE(n, 5u);
}

TEST(FuzzCorpus, tech_file_seeds_replay_without_failure) {
  EXPECT_GE(replay("tf", fuzz::tech_file_input), 5u);
}

}  // namespace
}  // namespace vemra
