/*
 * Tests the GDSII library layer on byte streams assembled record by record with gds_test::Bytes.
 * Loading is checked in several ways: a rich file whose every truncation must fail, a mixed
 * structure whose visitor callbacks must rebuild what a whole load returns along with per-layer
 * shape counts, and malformed files whose messages must name the record and its byte offset.
 * Saving is checked for record order and field encoding, splitting of long point lists, a lossless
 * round trip through loading, and refusal of values GDSII cannot hold.
 */
#include "io/gds_library.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "io/gds_test_bytes.hpp"

namespace vemra::gds {
namespace {

namespace t = gds_test;

// Writes the library preamble; with the default name it is 68 bytes (HEADER 6, BGNLIB 28, LIBNAME
// 8, GENERATIONS 6, UNITS 20), which is why the reject cases find the first structure at byte 68.
void library_head(t::Bytes& b, const std::string& name = "LIB") {
  b.i16(t::HEADER, {600})
      .i16(t::BGNLIB, {2024, 5, 6, 7, 8, 9, 2023, 1, 2, 3, 4, 5})
      .str(t::LIBNAME, name)
      .i16(t::GENERATIONS, {3})
      .r8(t::UNITS, {t::R8_1EM3, t::R8_1EM9});
}

// A file such as other tools write: every element kind, properties,
// extensions, element flags, a long polygon split over two XY records and
// tape padding after ENDLIB.
std::vector<uint8_t> rich_file() {
  t::Bytes b;
  library_head(b);
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, "TOP");
  // ELFLAGS is not kept, and DATATYPE -1 must come back as -1.
  b.none(t::BOUNDARY).bits(t::ELFLAGS, 0).i16(t::LAYER, {1}).i16(t::DATATYPE, {-1});
  // One point list split over two XY records loads as a single list of four points.
  b.i32(t::XY, {0, 0, 10, 0, 10, 10}).i32(t::XY, {0, 0});
  // The property is not kept, only counted: the expected boundary ends with a count of 1.
  b.i16(t::PROPATTR, {1}).str(t::PROPVALUE, "prop").none(t::ENDEL);
  // PATHTYPE 4 is kept but BGNEXTN and ENDEXTN are not, so the expected path has no extensions.
  b.none(t::PATH).i16(t::LAYER, {2}).i16(t::DATATYPE, {0}).i16(t::PATHTYPE, {4}).i32(t::WIDTH, {20});
  b.i32(t::BGNEXTN, {5}).i32(t::ENDEXTN, {5}).i32(t::XY, {0, 0, 100, 0}).none(t::ENDEL);
  b.none(t::BOX).i16(t::LAYER, {3}).i16(t::BOXTYPE, {7}).i32(t::XY, {5, 5, 0, 5, 0, 0, 5, 0, 5, 5}).none(t::ENDEL);
  // STRANS 0x8000 is the reflection bit; with MAG 1 and ANGLE 90 it loads as Strans{true, false,
  // false, 1.0, 90.0}.
  b.none(t::SREF).str(t::SNAME, "SUB").bits(t::STRANS, 0x8000).r8(t::MAG, {t::R8_ONE}).r8(t::ANGLE, {t::R8_90});
  b.i32(t::XY, {100, 50}).none(t::ENDEL);
  // AREF, TEXT and NODE are read up to their ENDEL and kept only as SkippedElement markers of
  // their kind.
  b.none(t::AREF).str(t::SNAME, "SUB").i16(t::COLROW, {2, 3}).i32(t::XY, {0, 0, 20, 0, 0, 30}).none(t::ENDEL);
  b.none(t::TEXT).i16(t::LAYER, {4}).i16(t::TEXTTYPE, {0}).i32(t::XY, {1, 1}).str(t::STRING, "hi").none(t::ENDEL);
  b.none(t::NODE).i16(t::LAYER, {5}).i16(t::NODETYPE, {0}).i32(t::XY, {2, 2}).none(t::ENDEL);
  // Without STRANS the reference's transform is nullopt, not a default Strans.
  b.none(t::SREF).str(t::SNAME, "SUB").i32(t::XY, {-7, 8}).none(t::ENDEL);
  b.none(t::ENDSTR);
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, "SUB").none(t::ENDSTR);
  b.none(t::ENDLIB);
  // Forty zero bytes after ENDLIB, which a load must ignore; the truncation test subtracts exactly
  // these to find where ENDLIB ends.
  b.out.resize(b.out.size() + 40, 0);
  return b.out;
}

TEST(GdsLibraryLoad, reads_every_used_field_and_passes_over_the_rest) {
  auto r = load_library(rich_file());
  ASSERT_TRUE(r.ok()) << r.error();
  const LibraryRecord& lib = r.value();
  EXPECT_EQ(lib.name, "LIB");
  EXPECT_EQ(lib.version, 600);
  EXPECT_EQ(lib.modified, (Timestamp{2024, 5, 6, 7, 8, 9}));
  EXPECT_EQ(lib.accessed, (Timestamp{2023, 1, 2, 3, 4, 5}));
  EXPECT_EQ(lib.user_unit, 0.001);
  EXPECT_EQ(lib.meter_unit, 1e-9);
  ASSERT_EQ(lib.structures.size(), 2u);
  EXPECT_EQ(lib.structures[1].name, "SUB");
  EXPECT_TRUE(lib.structures[1].elements.empty());

  std::vector<Element> expected = {
      BoundaryElement{1, -1, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 1},
      PathElement{2, 0, int16_t{4}, 20, {{0, 0}, {100, 0}}},
      BoxElement{3, 7, {{5, 5}, {0, 5}, {0, 0}, {5, 0}, {5, 5}}},
      SrefElement{"SUB", {100, 50}, Strans{true, false, false, 1.0, 90.0}},
      SkippedElement{RecordType::AREF},
      SkippedElement{RecordType::TEXT},
      SkippedElement{RecordType::NODE},
      SrefElement{"SUB", {-7, 8}, std::nullopt},
  };
  EXPECT_EQ(lib.structures[0].name, "TOP");
  EXPECT_EQ(lib.structures[0].elements, expected);
}

// Records what a visitor is handed: the sizes announced for each structure
// and the elements, which are copied out during the call as the views die
// with it.
struct Recorder final : LibraryVisitor {
  // This must arrive before any structure, because the assignment replaces the whole record,
  // structures included.
  void library(LibraryRecord header) override { record = std::move(header); }
  void begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                       const StructureSizes& s) override {
    record.structures.push_back(StructureRecord{std::move(name), modified, accessed, {}});
    // Sizes are announced at the start of a structure, before any of its elements arrive.
    sizes.push_back(s);
  }
  void element(const ElementView& e) override { record.structures.back().elements.push_back(to_element(e)); }
  // Counts closings so the test can check that each structure, even an empty one, is ended.
  void end_structure() override { ++ended; }
  LibraryRecord record;
  std::vector<StructureSizes> sizes;
  size_t ended = 0;
};

TEST(GdsLibraryLoad, a_visitor_sees_the_record_and_sizes_that_count_its_shapes) {
  // Plain boundaries (as most files write them) between others with flags,
  // properties, too few points or a split point list; shapes of one layer
  // not listed together.
  t::Bytes b;
  library_head(b);
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, "MIX");
  // Emits a bare BOUNDARY with only LAYER, DATATYPE and XY, the form the layer counts must handle.
  auto plain = [&](int layer, int datatype, std::initializer_list<long long> xy) {
    b.none(t::BOUNDARY).i16(t::LAYER, {layer}).i16(t::DATATYPE, {datatype}).i32(t::XY, xy).none(t::ENDEL);
  };
  plain(1, 0, {0, 0, 5, 0, 5, 5, 0, 5, 0, 0});
  plain(-1, -2, {0, 0, 5, 0, 5, 5, 0, 0});
  plain(1, 0, {0, 0, 5, 5});  // too few points: no shape
  // A flagged boundary whose four points span two XY records still counts as a shape.
  b.none(t::BOUNDARY).bits(t::ELFLAGS, 0).i16(t::LAYER, {1}).i16(t::DATATYPE, {0});
  b.i32(t::XY, {0, 0, 1, 0, 1, 1}).i32(t::XY, {0, 0}).none(t::ENDEL);
  b.none(t::BOUNDARY).i16(t::LAYER, {2}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 1, 0, 1, 1, 0, 0});
  b.i16(t::PROPATTR, {1}).str(t::PROPVALUE, "p").none(t::ENDEL);
  b.none(t::PATH).i16(t::LAYER, {2}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 9, 0}).none(t::ENDEL);
  b.none(t::BOX).i16(t::LAYER, {3}).i16(t::BOXTYPE, {4}).i32(t::XY, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}).none(t::ENDEL);
  // The SREF counts as an element but belongs to no layer.
  b.none(t::SREF).str(t::SNAME, "MIX").i32(t::XY, {3, 4}).none(t::ENDEL);
  plain(-1, -2, {0, 0, 7, 0, 7, 7, 0, 0});
  b.none(t::ENDSTR);
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, "EMPTY").none(t::ENDSTR);
  b.none(t::ENDLIB);

  Recorder recorder;
  ASSERT_TRUE(load_library(b.out, recorder).ok());
  auto whole = load_library(b.out);
  ASSERT_TRUE(whole.ok()) << whole.error();
  // Streaming through the visitor must rebuild exactly what the whole-file load returns.
  EXPECT_EQ(recorder.record, whole.value());
  EXPECT_EQ(recorder.ended, 2u);
  ASSERT_EQ(recorder.sizes.size(), 2u);
  // Counts follow first appearance. Layer 1/0 gets the plain square and the flagged boundary, the
  // two-point one being dropped. Layer -1/-2 gets its two plain boundaries, 2/0 the boundary with
  // a property plus the path, and 3/4 the box under its BOXTYPE. The element count is nine,
  // including the SREF and the two-point boundary.
  const std::vector<LayerCount> expected = {{1, 0, 2}, {-1, -2, 2}, {2, 0, 2}, {3, 4, 1}};
  EXPECT_EQ(recorder.sizes[0].elements, 9u);
  EXPECT_EQ(recorder.sizes[0].layers, expected);
  // sizes_of on a loaded structure must agree with what the visitor was told.
  EXPECT_EQ(sizes_of(whole.value().structures[0]).layers, expected);
  EXPECT_EQ(sizes_of(whole.value().structures[0]).elements, 9u);
  EXPECT_EQ(recorder.sizes[1].elements, 0u);
  EXPECT_TRUE(recorder.sizes[1].layers.empty());
}

// Every prefix that stops short of the end of ENDLIB, from zero bytes up, must be refused instead
// of being read as a smaller library.
TEST(GdsLibraryLoad, every_truncation_of_a_valid_file_is_an_error) {
  std::vector<uint8_t> full = rich_file();
  size_t endlib_end = full.size() - 40;
  for (size_t n = 0; n < endlib_end; ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(load_library(cut).ok()) << "prefix of " << n << " bytes";
  }
}

// One malformed stream, its test-name tag and the exact error load_library must return.
struct BadFile {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string expected;
};

// Shown in test listings instead of the raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name;
}

// Prepends the 68-byte library head unless head is false; cases that corrupt the head itself pass
// false, and their offsets then count from byte 0.
BadFile bad(const char* name, void (*body)(t::Bytes&), std::string expected, bool head = true) {
  t::Bytes b;
  if (head) library_head(b);
  body(b);
  return BadFile{name, std::move(b.out), std::move(expected)};
}

class GdsLibraryRejects : public ::testing::TestWithParam<BadFile> {};

TEST_P(GdsLibraryRejects, with_a_message_that_locates_the_fault) {
  auto r = load_library(GetParam().bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), GetParam().expected);
}

// Offsets follow from the head: BGNSTR at 68 runs 28 bytes to 96, STRNAME "A" takes 6 more to 102
// where elements start, and a BOUNDARY plus LAYER end at 112. Without the head, HEADER takes bytes
// 0 to 6, so the next record sits at 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, GdsLibraryRejects,
    ::testing::Values(
        bad(
            "empty_file", [](t::Bytes&) {}, "unexpected end of file at byte 0 (expected HEADER)", false),
        bad(
            "not_starting_with_header", [](t::Bytes& b) { b.str(t::LIBNAME, "x"); },
            "not a GDSII stream: the first record is not HEADER", false),
        bad(
            "no_units",
            [](t::Bytes& b) {
              // HEADER, BGNLIB and LIBNAME are present, so the only fault left is the absent
              // UNITS.
              b.i16(t::HEADER, {3}).i16(t::BGNLIB, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::LIBNAME, "L");
              b.none(t::ENDLIB);
            },
            "missing UNITS record", false),
        bad(
            "short_dates",
            [](t::Bytes& b) {
              // Six date fields instead of twelve, in a BGNLIB that starts right after the 6-byte
              // HEADER.
              b.i16(t::HEADER, {3}).i16(t::BGNLIB, {2024, 1, 1, 0, 0, 0});
            },
            "BGNLIB at byte 6 holds 6 date fields, expected 12", false),
        bad(
            "one_unit_value", [](t::Bytes& b) { b.i16(t::HEADER, {3}).r8(t::UNITS, {t::R8_1EM3}); },
            "UNITS at byte 6 holds 1 values, expected 2", false),
        bad(
            "missing_endlib",
            [](t::Bytes& b) {
              // The stream ends right after BGNSTR, at byte 96, while the structure is still open.
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            },
            "unexpected end of file at byte 96 (expected ENDSTR)"),
        bad(
            "structure_without_name",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).none(t::ENDSTR);
            },
            "structure at byte 68 has no STRNAME"),
        bad(
            "second_structure_name",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A").str(t::STRNAME, "B");
            },
            "unexpected STRNAME at byte 102 inside the structure at byte 68"),
        bad(
            "element_without_endel",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A");
              b.none(t::BOUNDARY).i16(t::LAYER, {1}).none(t::ENDSTR).none(t::ENDLIB);
            },
            "unexpected ENDSTR at byte 112 inside the BOUNDARY at byte 102"),
        bad(
            "boundary_without_xy",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A");
              b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).none(t::ENDEL);
            },
            "BOUNDARY at byte 102 has no XY record"),
        bad(
            "path_without_datatype",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A");
              b.none(t::PATH).i16(t::LAYER, {1}).i32(t::XY, {0, 0}).none(t::ENDEL);
            },
            "PATH at byte 102 has no DATATYPE record"),
        bad(
            "sref_with_two_points",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A");
              b.none(t::SREF).str(t::SNAME, "B").i32(t::XY, {0, 0, 1, 1}).none(t::ENDEL);
            },
            "SREF at byte 102 has 2 XY points, expected 1"),
        bad(
            "box_without_points",
            [](t::Bytes& b) {
              b.i16(t::BGNSTR, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str(t::STRNAME, "A");
              // An XY record with empty data, so the box has zero points.
              b.none(t::BOX).i16(t::LAYER, {1}).i16(t::BOXTYPE, {0}).rec(t::XY, 3, {}).none(t::ENDEL);
            },
            "BOX at byte 102 has no points"),
        bad(
            "element_at_library_level", [](t::Bytes& b) { b.none(t::BOUNDARY); }, "unexpected BOUNDARY at byte 68"),
        bad(
            "bad_record_length_inside",
            [](t::Bytes& b) {
              // Four raw bytes give a record length of 3, shorter than the four-byte record header
              // itself.
              b.out.insert(b.out.end(), {0x00, 0x03, 0x05, 0x02});
            },
            "invalid record length 3 at byte 68")),
    [](const auto& info) { return std::string(info.param.name); });

// A small library reused by the save tests: one structure holding a boundary, a path, a reference
// and a box, plus an empty one the reference names; units are left at their defaults.
LibraryRecord small_library() {
  LibraryRecord lib;
  lib.name = "demo";
  lib.version = 3;
  lib.modified = lib.accessed = Timestamp{2024, 2, 29, 23, 59, 58};
  StructureRecord top;
  top.name = "TOP";
  top.modified = top.accessed = lib.modified;
  // The reference sets reflection and angle but no magnification, so no MAG record is written.
  top.elements = {
      BoundaryElement{1, -1, {{0, 0}, {5, 0}, {5, 3}, {0, 3}, {0, 0}}},
      PathElement{2, 0, int16_t{2}, 4, {{0, 0}, {10, 0}}},
      SrefElement{"SUB", {100, 50}, Strans{true, false, false, std::nullopt, 90.0}},
      BoxElement{3, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
  };
  StructureRecord sub;
  sub.name = "SUB";
  sub.modified = sub.accessed = lib.modified;
  lib.structures = {top, sub};
  return lib;
}

TEST(GdsLibrarySave, writes_the_records_in_stream_order) {
  auto bytes = save_library(small_library());
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto recs = t::walk(bytes.value());
  std::vector<uint8_t> types;
  for (const auto& r : recs) types.push_back(r.type);
  // The expected sequence has no GENERATIONS, and for the reference it has STRANS and ANGLE but no
  // MAG.
  const std::vector<uint8_t> expected = {
      t::HEADER, t::BGNLIB, t::LIBNAME, t::UNITS,  t::BGNSTR,   t::STRNAME,  t::BOUNDARY, t::LAYER, t::DATATYPE,
      t::XY,     t::ENDEL,  t::PATH,    t::LAYER,  t::DATATYPE, t::PATHTYPE, t::WIDTH,    t::XY,    t::ENDEL,
      t::SREF,   t::SNAME,  t::STRANS,  t::ANGLE,  t::XY,       t::ENDEL,    t::BOX,      t::LAYER, t::BOXTYPE,
      t::XY,     t::ENDEL,  t::ENDSTR,  t::BGNSTR, t::STRNAME,  t::ENDSTR,   t::ENDLIB};
  ASSERT_EQ(types, expected);
  // Record indexes follow the list above: record 0 (HEADER) holds the version and record 1
  // (BGNLIB) the twelve date fields.
  EXPECT_EQ(t::i16_at(recs[0], 0), 3);
  EXPECT_EQ(t::i16_at(recs[1], 0), 2024);
  EXPECT_EQ(t::i16_at(recs[1], 11), 58);
  // Units left at their defaults are written as these two reals.
  EXPECT_EQ(t::r8_at(recs[3], 0), t::R8_1EM3);
  EXPECT_EQ(t::r8_at(recs[3], 1), t::R8_1EM9);
  EXPECT_EQ(t::i16_at(recs[8], 0), -1);  // DATATYPE 65535 as -1
  std::vector<int32_t> xy;
  for (size_t i = 0; i < 10; ++i) xy.push_back(t::i32_at(recs[9], i));
  EXPECT_EQ(xy, (std::vector<int32_t>{0, 0, 5, 0, 5, 3, 0, 3, 0, 0}));
  EXPECT_EQ(t::i16_at(recs[14], 0), 2);                          // PATHTYPE
  EXPECT_EQ(t::i32_at(recs[15], 0), 4);                          // WIDTH
  // The reflection bit is the top bit of the 16-bit STRANS word.
  EXPECT_EQ(recs[20].data, (std::vector<uint8_t>{0x80, 0x00}));  // STRANS reflect
  EXPECT_EQ(t::r8_at(recs[21], 0), t::R8_90);
}

TEST(GdsLibrarySave, what_is_saved_loads_back_equal) {
  LibraryRecord lib = small_library();
  auto bytes = save_library(lib);
  ASSERT_TRUE(bytes.ok());
  auto back = load_library(bytes.value());
  ASSERT_TRUE(back.ok()) << back.error();
  // Equality covers the whole record: names, dates, units and every element.
  EXPECT_EQ(back.value(), lib);
}

TEST(GdsLibrarySave, long_point_lists_continue_in_further_xy_records) {
  LibraryRecord lib = small_library();
  std::vector<Vertex> ring;
  for (int32_t i = 0; i < 20000; ++i) ring.push_back({i, i % 7});
  // 20000 points plus the closing copy of the first make 20001.
  ring.push_back(ring.front());
  lib.structures[1].elements.push_back(BoundaryElement{9, 0, ring});
  auto bytes = save_library(lib);
  ASSERT_TRUE(bytes.ok());
  size_t xy_records = 0;
  for (const auto& r : t::walk(bytes.value())) {
    if (r.type != t::XY) continue;
    ++xy_records;
    // Each record, with its 4-byte header, must stay under 0x8000 bytes, so at most 4095
    // eight-byte points fit in one; 20001 points need at least five records.
    EXPECT_LT(r.data.size() + 4, 0x8000u);
  }
  EXPECT_EQ(xy_records, 4u + 5u);  // the small library's four, plus 20001 points over five
  auto back = load_library(bytes.value());
  ASSERT_TRUE(back.ok());
  // The continued XY records join back into the one closed ring.
  EXPECT_EQ(std::get<BoundaryElement>(back.value().structures[1].elements[0]).xy, ring);
}

TEST(GdsLibrarySave, unencodable_values_fail_the_save) {
  LibraryRecord lib = small_library();
  // An infinite user unit has no GDSII real encoding, so the save must fail with this message.
  lib.user_unit = std::numeric_limits<double>::infinity();
  auto r = save_library(lib);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "UNITS value inf cannot be written as a GDSII real");

  lib = small_library();
  // The length argument keeps the embedded NUL; the literal alone would stop after T.
  lib.structures[0].name = std::string("T\0P", 3);
  EXPECT_FALSE(save_library(lib).ok());
}

// Only ranges are checked, since the clock's value cannot be fixed in advance.
TEST(GdsTimestamp, now_is_a_plausible_utc_date) {
  Timestamp t = now_utc();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.hour, 23);
}

}  // namespace
}  // namespace vemra::gds
