// Entry points of the technology-file reader: scan, parse, translate.
#pragma once

#include <string>
#include <string_view>

#include "io/io_error.hpp"
#include "technology/technology.hpp"
#include "util/result.hpp"

namespace vemra {

struct TechFileReader {
  // Reads the whole file as UTF-8 and parses it; the technology is named
  // after the file stem (tech/demo.tf -> "demo"). A missing, unreadable or
  // non-UTF-8 file, or a directory, is TechFileRead "{path}: {reason}".
  static Result<Technology, IoError> read_file(const std::string& path);
  // A technology with an empty name, or the first scanner, grammar or
  // translation error.
  static Result<Technology, IoError> parse_str(std::string_view text);
};

}  // namespace vemra
