/*
 * Turns an IoError into the one-line text shown to a user: a phrase for its kind followed by its
 * message, with only tech-file parse errors also naming their line.
 */
#include "io/io_error.hpp"

#include <fmt/format.h>

#include "errors/stop.hpp"

namespace vemra {

std::string display_text(const IoError& e) {
  switch (e.kind) {
    case IoErrorKind::GdsRead:
      return fmt::format("GDS read failed: {}", e.message);
    case IoErrorKind::GdsWrite:
      return fmt::format("GDS write failed: {}", e.message);
    case IoErrorKind::GdsConversion:
      return fmt::format("GDS conversion error: {}", e.message);
    case IoErrorKind::TechFileRead:
      return fmt::format("tech file read failed: {}", e.message);
    case IoErrorKind::TechFileParse:
      return fmt::format("tech file parse error at line {}: {}", e.line, e.message);
    case IoErrorKind::TechFileEntry:
      return fmt::format("invalid tech file entry: {}", e.message);
  }
  // Reached only when kind holds a value outside the six enumerators, since each case above
  // returns.
  stop_unreachable("IoError kind out of range");
}

}  // namespace vemra
