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

// A file being created or replaced piece by piece; every write and the
// close are checked. The bytes go to a new file in the same directory that
// takes the target's place only at commit(), so a write that fails part-way
// or is given up leaves the old file as it was, and nothing beside it.
// FIFOs and devices are refused ("not a regular file"); a symbolic link
// keeps pointing at its target, which gets the new contents; a replaced
// file keeps its permissions. Texts are the operating system's.
class FileReplacement {
 public:
  static Result<FileReplacement, std::string> open(const std::string& path);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the new file unless it was committed.
  ~FileReplacement();

  // Appends to the new file; after a failure the replacement is given up.
  Status<std::string> write(std::span<const uint8_t> bytes);
  // Closes the new file and puts it in the target's place.
  Status<std::string> commit();

 private:
  FileReplacement(int fd, std::string temp, std::string target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
  Status<std::string> give_up(std::string text);
  int fd_ = -1;       // owned; -1 once closed
  std::string temp_;  // the new file; empty once committed or removed
  std::string target_;
};

}  // namespace vemra
