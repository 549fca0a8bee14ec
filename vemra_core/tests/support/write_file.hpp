// Test helper: a whole file written in one call, the way the writers replace
// a file (see FileReplacement).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/file_bytes.hpp"

namespace vemra::test {

// Creates or replaces the file with `bytes`.
inline Status<std::string> write_file_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  auto file = FileReplacement::open(path);
  if (!file) return Err(std::move(file).error());
  if (auto s = file.value().write(bytes); !s) return s;
  return file.value().commit();
}

}  // namespace vemra::test
