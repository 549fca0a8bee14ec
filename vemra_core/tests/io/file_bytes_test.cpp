/*
 * Checks whole-file reading and the FileView mapping against real files in a per-test scratch
 * directory, written with the test helper. Both must return the same bytes for regular files of
 * any size, including empty files and /proc files that report size zero. Both must also return the
 * same error text for missing paths, directories, devices and FIFOs. System failures carry the
 * plain system message, and anything that is not a regular file gets "not a regular file".
 */
#include "io/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/scratch_dir.hpp"
#include "support/write_file.hpp"

namespace vemra {
namespace {

using ScratchDir = test::ScratchDirTest;

TEST_F(ScratchDir, written_bytes_read_back_and_replace_earlier_content) {
  std::string path = dir_ + "/f.bin";
  // The second write is far shorter, so reading back exactly three bytes shows that the file was
  // truncated, not overwritten in place.
  const std::vector<uint8_t> first(100000, 0xAB);
  const std::vector<uint8_t> second = {1, 2, 3};
  ASSERT_TRUE(test::write_file_bytes(path, first).ok());
  ASSERT_TRUE(test::write_file_bytes(path, second).ok());
  auto r = read_file_bytes(path);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), second);
}

TEST_F(ScratchDir, missing_files_and_directories_fail_with_the_system_text) {
  auto missing = read_file_bytes(dir_ + "/absent.gds");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto dir = read_file_bytes(dir_);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory");
  auto write_dir = test::write_file_bytes(dir_, std::vector<uint8_t>{1});
  ASSERT_FALSE(write_dir.ok());
  EXPECT_EQ(write_dir.error(), "Is a directory");
  // Only failure is required here; the message for a missing parent directory is not pinned down.
  auto write_nowhere = test::write_file_bytes(dir_ + "/no/such/dir/f.gds", std::vector<uint8_t>{1});
  EXPECT_FALSE(write_nowhere.ok());
}

TEST_F(ScratchDir, devices_and_fifos_are_refused_instead_of_read_forever) {
  auto device = read_file_bytes("/dev/zero");
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error(), "not a regular file");
  // A FIFO with no writer would block a plain open; it must fail at once.
  std::string fifo = dir_ + "/pipe";
  // mkfifo returns 0 on success; if the FIFO cannot be made the test fails rather than skips.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = read_file_bytes(fifo);
  ASSERT_FALSE(pipe.ok());
  EXPECT_EQ(pipe.error(), "not a regular file");
}

std::vector<uint8_t> view_bytes(const FileView& v) {
  return std::vector<uint8_t>(v.bytes().begin(), v.bytes().end());
}

TEST_F(ScratchDir, file_view_holds_the_same_bytes_and_failures_as_whole_file_reading) {
  std::vector<uint8_t> big(200003);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(test::write_file_bytes(dir_ + "/big.bin", big).ok());
  // Large enough to be read in several parts at once, and of an odd size so
  // that the parts do not split evenly.
  std::vector<uint8_t> huge((size_t{21} << 20) + 5);
  // (21 << 20) + 5 is 22020101 bytes; the formula only varies the byte values, so a part placed at
  // the wrong offset would show.
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  ASSERT_TRUE(test::write_file_bytes(dir_ + "/huge.bin", huge).ok());
  ASSERT_TRUE(test::write_file_bytes(dir_ + "/empty.bin", std::vector<uint8_t>{}).ok());
  ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  // /proc files announce size 0 yet have content: the view must read on
  // past the announced size.
  for (std::string path :
       {dir_ + "/big.bin", dir_ + "/huge.bin", dir_ + "/empty.bin", std::string("/proc/self/cmdline")}) {
    auto expected = read_file_bytes(path);
    ASSERT_TRUE(expected.ok()) << path;
    auto view = FileView::open(path);
    ASSERT_TRUE(view.ok()) << path << ": " << view.error();
    EXPECT_EQ(view_bytes(view.value()), expected.value()) << path;
  }
  // Keeps the /proc case from passing by comparing two empty results.
  EXPECT_FALSE(read_file_bytes("/proc/self/cmdline").value().empty());
  // Each of the four failing paths must fail both ways with identical text.
  for (std::string path : {dir_ + "/absent.gds", dir_, std::string("/dev/zero"), dir_ + "/pipe"}) {
    auto expected = read_file_bytes(path);
    ASSERT_FALSE(expected.ok()) << path;
    auto view = FileView::open(path);
    ASSERT_FALSE(view.ok()) << path;
    EXPECT_EQ(view.error(), expected.error()) << path;
  }
}

}  // namespace
}  // namespace vemra
