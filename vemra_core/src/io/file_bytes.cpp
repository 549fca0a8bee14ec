#include "io/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vemra {

namespace {

std::string os_text(int err) {
  return std::generic_category().message(err);
}

// Closes on every path out of the readers and writers below.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, which for a written file can carry a
  // deferred write error.
  int release_and_close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

}  // namespace

Result<std::vector<uint8_t>, std::string> read_file_bytes(const std::string& path) {
  // Non-blocking open, so that a FIFO without a writer cannot hang us before
  // we get to look at what the path is.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return Err(os_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err(os_text(errno));
  // Reading a directory would otherwise look like an empty file on some
  // systems, and a device such as /dev/zero never ends; neither is a layout.
  if (S_ISDIR(st.st_mode)) return Err(os_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(std::string("not a regular file"));
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Err(os_text(errno));
  std::vector<uint8_t> bytes;
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_text(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

Status<std::string> write_file_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Err(os_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_text(errno));
    }
    if (n == 0) return Err(os_text(EIO));
    done += static_cast<size_t>(n);
  }
  if (fd.release_and_close() != 0) return Err(os_text(errno));
  return Unit{};
}

}  // namespace vemra
