/*
 * Reads technology files. parse_str runs the scanner, the grammar and the translation in turn and
 * stops at the first error any of them returns. read_file loads the bytes, rejects content that is
 * not UTF-8 before parsing, and when the parsed technology comes back without a name gives it the
 * file's stem.
 */
#include "io/tf_reader.hpp"

#include <fmt/format.h>

#include <optional>

#include "io/file_bytes.hpp"
#include "io/tf_grammar.hpp"
#include "io/tf_scanner.hpp"
#include "io/tf_translate.hpp"

namespace vemra {

namespace {

// The file name without its last extension; nothing when the path names no
// file. A leading dot starts no extension (".tf" stays ".tf").
std::optional<std::string> file_stem(const std::string& path) {
  // Only '/' separates directories here, so "tech/demo.tf" yields the name "demo.tf".
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t dot = name.find_last_of('.');
  // Only the last dot is cut, so "a.b.tf" gives "a.b"; a name with no dot is its own stem.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

Result<Technology, IoError> TechFileReader::parse_str(std::string_view text) {
  auto tokens = tech_file::tokenize(text);
  if (!tokens) return Err(std::move(tokens).error());
  auto record = tech_file::parse(std::move(tokens).value());
  if (!record) return Err(std::move(record).error());
  return tech_file::into_technology(std::move(record).value());
}

Result<Technology, IoError> TechFileReader::read_file(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return Err(IoError::tech_file_read(fmt::format("{}: {}", path, bytes.error())));
  std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
  if (!tech_file::is_valid_utf8(text)) {
    return Err(IoError::tech_file_read(fmt::format("{}: stream did not contain valid UTF-8", path)));
  }
  auto tech = parse_str(text);
  if (!tech) return tech;
  // A technology without a name takes the stem; a stem that is not valid UTF-8 leaves the name
  // empty.
  if (tech.value().name.empty()) {
    std::optional<std::string> stem = file_stem(path);
    if (stem && tech_file::is_valid_utf8(*stem)) tech.value().name = std::move(*stem);
  }
  return tech;
}

}  // namespace vemra
