// The error value of every file operation of the core: GDSII reading and
// writing and the technology-file reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra {

enum class IoErrorKind : uint8_t {
  GdsRead,
  GdsWrite,
  GdsConversion,
  TechFileRead,
  TechFileParse,
  TechFileEntry,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::GdsRead;
  std::string message;
  // Only meaningful for TechFileParse; 0 where no token line applies.
  size_t line = 0;

  static IoError gds_read(std::string message) { return {IoErrorKind::GdsRead, std::move(message), 0}; }
  static IoError gds_write(std::string message) { return {IoErrorKind::GdsWrite, std::move(message), 0}; }
  static IoError gds_conversion(std::string message) { return {IoErrorKind::GdsConversion, std::move(message), 0}; }
  static IoError tech_file_read(std::string message) { return {IoErrorKind::TechFileRead, std::move(message), 0}; }
  static IoError tech_file_parse(std::string message, size_t line) {
    return {IoErrorKind::TechFileParse, std::move(message), line};
  }
  static IoError tech_file_entry(std::string message) { return {IoErrorKind::TechFileEntry, std::move(message), 0}; }

  friend bool operator==(const IoError&, const IoError&) = default;
};

// "GDS read failed: ...", "tech file parse error at line 4: ...", ...
std::string display_text(const IoError& e);

}  // namespace vemra
