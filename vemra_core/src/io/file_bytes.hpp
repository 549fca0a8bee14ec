// Whole-file reading and writing with the operating system's error texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace vemra {

// The file's bytes, or the operating system's description of the failure
// ("No such file or directory"). A directory is refused ("Is a directory").
Result<std::vector<uint8_t>, std::string> read_file_bytes(const std::string& path);

// Creates or replaces the file with `bytes`; every write and the close are
// checked.
Status<std::string> write_file_bytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace vemra
