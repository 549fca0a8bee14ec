#include "io/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "util/parallel.hpp"

namespace vemra {

namespace {

std::string os_text(int err) {
  return std::generic_category().message(err);
}

// Closes on every path out of the readers below.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a regular file for reading; its size is left in `st`.
Result<int, std::string> open_regular(const std::string& path, struct stat& st) {
  if (path.find('\0') != std::string::npos) return Err(std::string("embedded null byte"));
  // Non-blocking open, so that a FIFO without a writer cannot hang us before
  // we get to look at what the path is.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return Err(os_text(errno));
  if (::fstat(fd.get(), &st) != 0) return Err(os_text(errno));
  // Reading a directory would otherwise look like an empty file on some
  // systems, and a device such as /dev/zero never ends; neither is a layout.
  if (S_ISDIR(st.st_mode)) return Err(os_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(std::string("not a regular file"));
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Err(os_text(errno));
  return fd.release();
}

Result<std::vector<uint8_t>, std::string> read_all(Fd& fd, const struct stat& st) {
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

// Reads [at, at + size) of the file into `dst`; the count of bytes read,
// short only at the end of the file.
Result<size_t, std::string> read_range(int fd, uint8_t* dst, size_t size, size_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, dst + done, size - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_text(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Big files are read in parts by several threads: copying out of the page
// cache and mapping the fresh buffer then go on side by side.
constexpr size_t kPartBytes = size_t{2} << 20;

}  // namespace

Result<std::vector<uint8_t>, std::string> read_file_bytes(const std::string& path) {
  struct stat st {};
  auto opened = open_regular(path, st);
  if (!opened) return Err(std::move(opened).error());
  Fd fd(opened.value());
  return read_all(fd, st);
}

Result<FileView, std::string> FileView::open(const std::string& path, size_t head_bytes, const HeadCheck& check_head) {
  struct stat st {};
  auto opened = open_regular(path, st);
  if (!opened) return Err(std::move(opened).error());
  Fd fd(opened.value());
  FileView view;
  const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (check_head && head_bytes > 0) {
    std::vector<uint8_t> head(std::min(head_bytes, expected));
    auto got = read_range(fd.get(), head.data(), head.size(), 0);
    if (!got) return Err(std::move(got).error());
    head.resize(got.value());
    if (auto s = check_head(head); !s) return Err(std::move(s).error());
  }
  // Straight into an uninitialised buffer of the announced size: no zeroing
  // and no bounce buffer. Mapping would be cheaper still, but a file cut
  // short by someone else while mapped would kill the process.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[expected > 0 ? expected : 1]);

  const size_t parts = std::clamp<size_t>(expected / kPartBytes, 1, 8);
  std::vector<Result<size_t, std::string>> got(parts, size_t{0});
  run_in_parallel(parts, [&](size_t k) {
    const size_t from = expected * k / parts, to = expected * (k + 1) / parts;
    got[k] = read_range(fd.get(), buffer.get() + from, to - from, from);
  });
  for (size_t k = 0; k < parts; ++k) {
    if (!got[k]) return Err(std::move(got[k]).error());
  }
  bool complete = true;
  for (size_t k = 0; k < parts; ++k) {
    complete = complete && got[k].value() == expected * (k + 1) / parts - expected * k / parts;
  }
  uint8_t probe = 0;
  auto more = read_range(fd.get(), &probe, 1, expected);
  if (!more) return Err(std::move(more).error());
  if (!complete || more.value() != 0) {
    // The file changed size while being read: read it again, start to end.
    if (::lseek(fd.get(), 0, SEEK_SET) < 0) return Err(os_text(errno));
    auto all = read_all(fd, st);
    if (!all) return Err(std::move(all).error());
    view.copy_ = std::move(all).value();
    view.data_ = view.copy_.data();
    view.size_ = view.copy_.size();
    return view;
  }
  view.owned_ = std::move(buffer);
  view.data_ = view.owned_.get();
  view.size_ = expected;
  return view;
}

namespace {

// Writes all of `bytes` to `fd`; every write is checked.
Status<std::string> write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_text(errno));
    }
    if (n == 0) return Err(os_text(EIO));
    done += static_cast<size_t>(n);
  }
  return Unit{};
}

// The file a write to `path` replaces: a symbolic link is followed, so that
// the link stays and its target gets the new contents.
std::string write_target(const std::string& path) {
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

}  // namespace

Result<FileReplacement, std::string> FileReplacement::open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Err(std::string("embedded null byte"));
  std::string target = write_target(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A FIFO without a reader would block us for ever, and a device is not a
  // place for a layout; a directory gets the system's own text.
  if (exists && S_ISDIR(st.st_mode)) return Err(os_text(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return Err(std::string("not a regular file"));

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return Err(os_text(errno));
  }
  if (raw < 0) return Err(os_text(EEXIST));
  FileReplacement file(raw, std::move(temp), std::move(target));
  if (exists && ::fchmod(raw, st.st_mode & 07777) != 0) return Err(os_text(errno));
  return file;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::exchange(other.temp_, {})), target_(std::move(other.target_)) {}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Status<std::string> FileReplacement::give_up(std::string text) {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(std::exchange(temp_, {}).c_str());
  return Err(std::move(text));
}

Status<std::string> FileReplacement::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return Err(os_text(EBADF));
  if (auto s = write_all(fd_, bytes); !s) return give_up(std::move(s).error());
  return Unit{};
}

Status<std::string> FileReplacement::commit() {
  if (fd_ < 0) return Err(os_text(EBADF));
  // The close can carry a deferred write error.
  if (::close(std::exchange(fd_, -1)) != 0) return give_up(os_text(errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return give_up(os_text(errno));
  temp_.clear();
  return Unit{};
}

}  // namespace vemra
