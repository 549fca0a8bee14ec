// Files and paths that a careless or hostile user hands the readers and
// writers: each must end in an orderly error (or a correct result), never a
// crash, a hang, a lost file or memory far beyond the input.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gds_test_bytes.hpp"
#include "io/file_bytes.hpp"
#include "io/gds.hpp"
#include "io/gds_library.hpp"
#include "library/library.hpp"
#include "project/design.hpp"
#include "project/tech_report.hpp"
#include "support/scratch_dir.hpp"
#include "support/write_file.hpp"

namespace vemra {
namespace {

namespace t = gds_test;
using HostileFiles = test::ScratchDirTest;

std::vector<uint8_t> slurp(const std::string& path) {
  auto r = read_file_bytes(path);
  EXPECT_TRUE(r.ok()) << path;
  return r.ok() ? r.value() : std::vector<uint8_t>{};
}

TEST_F(HostileFiles, a_write_that_fails_part_way_leaves_the_previous_file) {
  const std::string target = path("lib.gds");
  const std::vector<uint8_t> good(1000, 0x11);
  ASSERT_TRUE(test::write_file_bytes(target, good).ok());
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  // A file-size limit below the new contents makes the write fail half-way,
  // as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = test::write_file_bytes(target, std::vector<uint8_t>(100000, 0x22));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "File too large");
  EXPECT_EQ(slurp(target), good);
  // Nothing is left behind beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);

  // A successful write keeps the file's permissions.
  ASSERT_TRUE(test::write_file_bytes(target, std::vector<uint8_t>{1, 2}).ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(HostileFiles, a_layout_write_that_fails_after_its_first_chunks_leaves_the_previous_file) {
  // The file is written a chunk at a time while the library is encoded:
  // whatever fails once chunks have gone out, the target keeps its old
  // contents and nothing is left beside it; a failure to encode is reported
  // before a failure to save, as when the file was written only at the end.
  auto design = [](bool bad_name) {
    Library lib("L");
    Cell big("BIG");
    for (int32_t i = 0; i < 20000; ++i) big.add_shape_unchecked({1, 0}, Rectangle::make({i, 0}, {i + 1, 1}));
    lib.add_cell(std::move(big));
    lib.add_cell(Cell(bad_name ? std::string("BA\0D", 4) : std::string("LAST")));
    return Design(Technology{}, std::move(lib));
  };
  const std::string nul_text = "GDS write failed: Failed to save GDS file: STRNAME \"BA\\0D\" contains a NUL character";
  struct Case {
    const char* what;
    bool bad_name;
    const char* file;
    rlim_t size_limit;  // 0: none
    std::string expected;
  };
  const Case cases[] = {
      {"unencodable name", true, "lib.gds", 0, nul_text},
      {"unencodable name, missing directory", true, "no/lib.gds", 0, nul_text},
      {"size limit", false, "lib.gds", 100000, "GDS write failed: Failed to save GDS file: {}: File too large"},
      {"missing directory", false, "no/lib.gds", 0,
       "GDS write failed: Failed to save GDS file: {}: No such file or directory"},
  };
  const std::vector<uint8_t> good(1000, 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = path(c.file);
    const bool exists = test::write_file_bytes(target, good).ok();
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    if (c.size_limit > 0) {
      struct rlimit small = saved;
      small.rlim_cur = c.size_limit;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    auto r = GdsWriter::write_file(design(c.bad_name), target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(display_text(r.error()), fmt::format(fmt::runtime(c.expected), target));
    if (exists) {
      EXPECT_EQ(slurp(target), good);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "lib.gds");
  }
  // The same layout without the fault is written whole.
  ASSERT_TRUE(GdsWriter::write_file(design(false), path("lib.gds")).ok());
  auto back = GdsReader::read_file(path("lib.gds"));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().first.get_cell_by_name("BIG")->get_layer({1, 0})->shapes.size(), 20000u);
}

TEST_F(HostileFiles, writes_refuse_fifos_and_devices_and_follow_links) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a reader an ordinary open for writing would block for ever.
  auto to_fifo = test::write_file_bytes(fifo, std::vector<uint8_t>{1});
  ASSERT_FALSE(to_fifo.ok());
  EXPECT_EQ(to_fifo.error(), "not a regular file");
  auto to_device = test::write_file_bytes("/dev/null", std::vector<uint8_t>{1});
  ASSERT_FALSE(to_device.ok());
  EXPECT_EQ(to_device.error(), "not a regular file");

  const std::string real = path("real.gds");
  ASSERT_TRUE(test::write_file_bytes(real, std::vector<uint8_t>{1}).ok());
  ASSERT_EQ(::symlink(real.c_str(), path("link.gds").c_str()), 0);
  ASSERT_TRUE(test::write_file_bytes(path("link.gds"), std::vector<uint8_t>{7, 8}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.gds")));
  EXPECT_EQ(slurp(real), (std::vector<uint8_t>{7, 8}));
}

TEST_F(HostileFiles, paths_with_an_embedded_nul_touch_no_file) {
  const std::string cut = path("x.gds");
  const std::string with_nul = cut + std::string("\0.txt", 5);
  auto w = test::write_file_bytes(with_nul, std::vector<uint8_t>{1});
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "embedded null byte");
  EXPECT_FALSE(std::filesystem::exists(cut));
  ASSERT_TRUE(test::write_file_bytes(cut, std::vector<uint8_t>{1}).ok());
  auto r = read_file_bytes(with_nul);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "embedded null byte");
}

TEST_F(HostileFiles, the_stream_head_is_checked_before_the_file_is_loaded) {
  // A terabyte of zeros, sparse on disk: loading it whole first would need a
  // terabyte of memory before the first record could be refused.
  const std::string zeros = path("zeros.gds");
  { std::ofstream f(zeros, std::ios::binary); }
  ASSERT_EQ(::truncate(zeros.c_str(), off_t{1} << 40), 0);
  auto big = GdsReader::read_file(zeros);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(display_text(big.error()),
            "GDS read failed: Failed to load GDS file: " + zeros + ": invalid record length 0 at byte 0");
  ASSERT_EQ(::truncate(zeros.c_str(), 0), 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"gzip",
       {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00},
       "the file is gzip-compressed; decompress it before reading"},
      {"odd length", {0x00, 0x05, 0x00, 0x02, 0x00, 0x00}, "invalid record length 5 at byte 0"},
      {"not HEADER", {0x00, 0x06, 0x01, 0x02, 0x00, 0x00}, "not a GDSII stream: the first record is not HEADER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::write_file_bytes(path("f.gds"), c.bytes).ok());
    auto from_file = GdsReader::read_file(path("f.gds"));
    ASSERT_FALSE(from_file.ok());
    EXPECT_EQ(display_text(from_file.error()),
              "GDS read failed: Failed to load GDS file: " + path("f.gds") + ": " + c.message);
    auto from_bytes = gds::load_library(c.bytes);
    ASSERT_FALSE(from_bytes.ok());
    EXPECT_EQ(from_bytes.error(), c.message);
  }
}

// Records what the loader announces for each structure.
struct SizeRecorder final : gds::LibraryVisitor {
  void library(gds::LibraryRecord) override {}
  void begin_structure(std::string, const gds::Timestamp&, const gds::Timestamp&,
                       const gds::StructureSizes& sizes) override {
    announced.push_back(sizes);
  }
  void element(const gds::ElementView&) override {}
  void end_structure() override {}
  std::vector<gds::StructureSizes> announced;
};

TEST(HostileStreams, size_hints_count_only_elements_the_bytes_can_hold) {
  t::Bytes b;
  b.i16(t::HEADER, {600}).i16(t::BGNLIB, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::LIBNAME, "L");
  b.r8(t::UNITS, {t::R8_1EM3, t::R8_1EM9});
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, "S");
  b.none(t::BOX).i16(t::LAYER, {1}).i16(t::BOXTYPE, {0}).i32(t::XY, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}).none(t::ENDEL);
  // Empty element pairs: 8 bytes each, no shape in them.
  for (int k = 0; k < 100000; ++k) b.none(t::BOX).none(t::ENDEL);
  for (int k = 0; k < 1000; ++k) b.none(t::PATH).i16(t::LAYER, {2}).none(t::ENDEL);
  SizeRecorder sizes;
  auto s = gds::load_library(b.out, sizes);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("has no LAYER record"), std::string::npos) << s.error();
  ASSERT_EQ(sizes.announced.size(), 1u);
  ASSERT_EQ(sizes.announced[0].layers.size(), 1u);
  EXPECT_EQ(sizes.announced[0].layers[0].shapes, 1u);
}

TEST_F(HostileFiles, shapes_on_the_last_layer_number_read_back) {
  // Layer 65535, datatype 65535 as a structure's first shape once crashed the
  // reader's look-ahead.
  Library lib("L");
  CellId id = lib.create_cell("top");
  lib.get_cell(id)->add_shape_unchecked(LayerId{65535, 65535}, Rectangle::make({0, 0}, {1, 1}));
  lib.get_cell(id)->add_shape_unchecked(LayerId{1, 0}, Rectangle::make({0, 0}, {2, 2}));
  ASSERT_TRUE(GdsWriter::write_file(Design(Technology(), lib), path("max.gds")).ok());
  auto read = GdsReader::read_file(path("max.gds"));
  ASSERT_TRUE(read.ok()) << display_text(read.error());
  const Cell* top = read.value().first.get_cell(read.value().first.get_id_by_name("top").value());
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->get_layer(LayerId{65535, 65535}), nullptr);
  EXPECT_EQ(top->get_layer(LayerId{65535, 65535})->shapes.size(), 1u);
}

TEST(HostileText, the_rules_table_does_not_depend_on_the_terminal) {
  std::vector<DRCRule> rules = {DRCRule{"a_rule_with_a_long_name_that_would_wrap", "", RuleKind::min_width(100),
                                        RuleScope::intra({1, 0}), Severity::Error}};
  const std::unordered_map<uint16_t, std::string> names = {{1, "metal one with a long name"}};
  const std::string unlimited = format_rules_table(rules, names, false);

  // Standard output becomes a 30-column terminal for the call.
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_col = 30;
  ws.ws_row = 10;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(slave, STDOUT_FILENO);
  const std::string on_terminal = format_rules_table(rules, names, false);
  const std::string fitted = format_rules_table(rules, names, false, size_t{30});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(slave);
  ::close(master);

  EXPECT_EQ(on_terminal, unlimited);
  EXPECT_NE(fitted, unlimited);
  EXPECT_NE(unlimited.find("a_rule_with_a_long_name_that_would_wrap"), std::string::npos);
}

}  // namespace
}  // namespace vemra
