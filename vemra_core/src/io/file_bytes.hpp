// Whole-file reading and writing with the operating system's error texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace vemra {

// The file's bytes, or the operating system's description of the failure
// ("No such file or directory"). A directory is refused ("Is a directory").
Result<std::vector<uint8_t>, std::string> read_file_bytes(const std::string& path);

// A whole file read into memory without zeroing or copying it twice; the
// same checks and texts as read_file_bytes.
class FileView {
 public:
  // Checks the first `head_bytes` bytes (fewer if the file is shorter) with
  // `check_head` before anything else is read, so that a file that is not
  // what the caller reads is refused without loading it whole.
  using HeadCheck = std::function<Status<std::string>(std::span<const uint8_t> head)>;
  static Result<FileView, std::string> open(const std::string& path, size_t head_bytes = 0,
                                            const HeadCheck& check_head = {});

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  FileView() = default;
  std::unique_ptr<uint8_t[]> owned_;
  std::vector<uint8_t> copy_;  // when the file grew while being read
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Creates or replaces the file with `bytes`; every write and the close are
// checked. The bytes go to a new file in the same directory that replaces
// the target only when complete, so a failed write leaves the old file as it
// was. FIFOs and devices are refused ("not a regular file"); a symbolic link
// keeps pointing at its target, which gets the new contents.
Status<std::string> write_file_bytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace vemra
