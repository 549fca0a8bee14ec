/*
 * Tests the GDSII file writer and reader of the library model end to end. Written files are split
 * into raw records with gds_test::walk and checked field by field. They are read back through
 * GdsReader and compared with what GdsWriter::convert_library followed by gds::save_library
 * produces. Streams built by hand with gds_test::Bytes cover content the writer never emits (AREF,
 * TEXT, NODE, BOX, odd angles, repeated structure names), and the reader's single stderr warning
 * is captured and compared. The last test requires that read_file, which converts while decoding,
 * gives the same cells as loading the record first and converting it.
 */
#include "io/gds.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "io/file_bytes.hpp"
#include "io/gds_sample.hpp"
#include "io/gds_test_bytes.hpp"
#include "support/scratch_dir.hpp"
#include "support/write_file.hpp"

namespace vemra {
namespace {

namespace t = gds_test;
using gds_test::kAllOrientations;
using gds_test::sample_library;

// Gives each test a scratch directory through path(). slurp reads a whole file as bytes, and put
// writes bytes to a scratch file and returns its path, so altered streams can be fed to the
// reader.
class GdsFiles : public test::ScratchDirTest {
 protected:
  std::vector<uint8_t> slurp(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

// Pairs the sample library with a Technology whose only field set is dbu_per_um. The default 1000
// is what the UNITS of 1e-3 and 1e-9 checked below come from.
Design sample_design(uint32_t dbu_per_um = 1000) {
  Technology tech;
  tech.dbu_per_um = dbu_per_um;
  return Design(std::move(tech), sample_library());
}

// The text of a string record without its NUL padding.
std::string text_of(const t::RawRecord& r) {
  std::string s(r.data.begin(), r.data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// Reads the payload as int32 values and pairs them as x,y, ignoring a trailing odd value; 40 data
// bytes give 10 ints and so 5 points.
std::vector<Vertex> xy_of(const t::RawRecord& r) {
  std::vector<Vertex> out;
  for (size_t i = 0; i + 1 < r.data.size() / 4; i += 2) out.push_back({t::i32_at(r, i), t::i32_at(r, i + 1)});
  return out;
}

// The writer opens with a HEADER carrying 3 and ends with ENDLIB. At 1000 DBU per micrometre,
// UNITS holds 1e-3 user units and 1e-9 metres per database unit.
TEST_F(GdsFiles, written_records_carry_the_expected_fields) {
  ASSERT_TRUE(GdsWriter::write_file(sample_design(), path("out.gds")).ok());
  std::vector<t::RawRecord> recs = t::walk(slurp(path("out.gds")));
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.front().type, t::HEADER);
  EXPECT_EQ(t::i16_at(recs.front(), 0), 3);
  EXPECT_EQ(recs.back().type, t::ENDLIB);

  // Collect each element as the list of its records.
  std::vector<std::vector<const t::RawRecord*>> elements;
  std::vector<std::string> structures;
  // Groups records into elements. A BOUNDARY, PATH or SREF opens a group, and records join it
  // until its ENDEL has been appended. HEADER, BGNSTR, ENDSTR and any record between elements
  // therefore fall into no group.
  for (size_t i = 0; i < recs.size(); ++i) {
    const t::RawRecord& r = recs[i];
    if (r.type == t::UNITS) {
      EXPECT_EQ(t::r8_at(r, 0), t::R8_1EM3);
      EXPECT_EQ(t::r8_at(r, 1), t::R8_1EM9);
    }
    if (r.type == t::STRNAME) structures.push_back(text_of(r));
    if (r.type == t::BOUNDARY || r.type == t::PATH || r.type == t::SREF) elements.emplace_back();
    if (!elements.empty() && (elements.back().empty() || elements.back().back()->type != t::ENDEL)) {
      elements.back().push_back(&r);
    }
  }
  EXPECT_EQ(structures, (std::vector<std::string>{"SUB", "TOP"}));  // handle order
  // Returns the first record of the given type in an element, or null when the element has none.
  auto field = [](const std::vector<const t::RawRecord*>& e, uint8_t type) -> const t::RawRecord* {
    for (const t::RawRecord* r : e) {
      if (r->type == type) return r;
    }
    return nullptr;
  };

  size_t boundaries = 0, paths = 0, srefs = 0;
  for (const auto& e : elements) {
    ASSERT_EQ(e.back()->type, t::ENDEL);
    if (e[0]->type == t::BOUNDARY) {
      ++boundaries;
      int16_t layer = t::i16_at(*field(e, t::LAYER), 0);
      std::vector<Vertex> xy = xy_of(*field(e, t::XY));
      // Datatype 65535 is written as the signed int16 -1, and the rectangle becomes a closed
      // five-point boundary. The open triangle is closed by repeating its first point.
      if (layer == 1) {
        EXPECT_EQ(t::i16_at(*field(e, t::DATATYPE), 0), -1);
        EXPECT_EQ(xy, (std::vector<Vertex>{{0, 0}, {5, 0}, {5, 3}, {0, 3}, {0, 0}}));
      } else if (layer == 2) {
        EXPECT_EQ(xy, (std::vector<Vertex>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
      }
    } else if (e[0]->type == t::PATH) {
      ++paths;
      // The two paths are told apart by width. Square ends are written as PATHTYPE 2, extended by
      // half the width, and Round ends as PATHTYPE 1, so neither needs a BGNEXTN record.
      if (t::i32_at(*field(e, t::WIDTH), 0) == 4) {
        EXPECT_EQ(t::i16_at(*field(e, t::PATHTYPE), 0), 2);
        EXPECT_EQ(xy_of(*field(e, t::XY)), (std::vector<Vertex>{{0, 0}, {20, 0}, {20, 20}}));
      } else {
        EXPECT_EQ(t::i32_at(*field(e, t::WIDTH), 0), 6);
        EXPECT_EQ(t::i16_at(*field(e, t::PATHTYPE), 0), 1);
      }
      EXPECT_EQ(field(e, t::BGNEXTN), nullptr);
    } else {
      ++srefs;
      EXPECT_EQ(text_of(*field(e, t::SNAME)), "SUB");
      std::vector<Vertex> xy = xy_of(*field(e, t::XY));
      ASSERT_EQ(xy.size(), 1u);
      const t::RawRecord* strans = field(e, t::STRANS);
      ASSERT_NE(strans, nullptr);  // always written
      // Reads the STRANS payload as a big-endian 16-bit word, where 0x8000 is the reflection bit.
      uint16_t bits = static_cast<uint16_t>((strans->data[0] << 8) | strans->data[1]);
      // Only MX90 sits at (100, 50), with reflection plus an ANGLE of 90. The R0 instance, i = 0
      // in the sample loop, sits at (0, 0) with no bits set and no ANGLE record.
      if (xy[0] == Vertex{100, 50}) {
        EXPECT_EQ(bits, 0x8000);
        EXPECT_EQ(t::r8_at(*field(e, t::ANGLE), 0), t::R8_90);
      }
      if (xy[0] == Vertex{0, 0}) {  // the R0 instance
        EXPECT_EQ(bits, 0);
        EXPECT_EQ(field(e, t::ANGLE), nullptr);
      }
    }
  }
  // Three boundaries (SUB's rectangle, TOP's rectangle and its triangle), two paths and eight
  // references, one per orientation.
  EXPECT_EQ(boundaries, 3u);
  EXPECT_EQ(paths, 2u);
  EXPECT_EQ(srefs, 8u);
}

// The scale is database units per metre: 1000 per micrometre times 10^6. Cells get handles in file
// order, so SUB, written first, is 0. The instance names written as "i" come back as the master's
// name plus a per-master counter.
TEST_F(GdsFiles, reading_a_written_file_restores_cells_shapes_and_instances) {
  ASSERT_TRUE(GdsWriter::write_file(sample_design(), path("rt.gds")).ok());
  auto r = GdsReader::read_file(path("rt.gds"));
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  auto& [lib, scale] = r.value();
  EXPECT_EQ(scale, 1000000000u);
  EXPECT_EQ(lib.name, "demo");
  EXPECT_FALSE(lib.technology.has_value());
  EXPECT_EQ(lib.get_id_by_name("SUB"), CellId::id(0));
  EXPECT_EQ(lib.get_id_by_name("TOP"), CellId::id(1));
  const Cell* top = lib.get_cell_by_name("TOP");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->id, CellId::id(1));

  const Layer* rect = top->get_layer({1, 65535});
  ASSERT_NE(rect, nullptr);
  ASSERT_EQ(rect->shapes.size(), 1u);
  EXPECT_EQ(rect->shapes[0].polygon().vertices(), (std::vector<Vertex>{{0, 0}, {5, 0}, {5, 3}, {0, 3}, {0, 0}}));
  EXPECT_EQ(top->get_layer({2, 0})->shapes[0].polygon().vertices(),
            (std::vector<Vertex>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  const Path& p = top->get_layer({3, 0})->shapes[0].path();
  EXPECT_EQ(p.vertices(), (std::vector<Vertex>{{0, 0}, {20, 0}, {20, 20}}));
  EXPECT_EQ(p.width(), 4);
  EXPECT_EQ(p.end_style(), EndStyle::Square);

  ASSERT_EQ(top->instances.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(top->instances[i].name, "SUB_" + std::to_string(i));
    EXPECT_EQ(top->instances[i].cell_id, CellId::id(0));
    EXPECT_EQ(top->instances[i].translate.orientation, kAllOrientations[i]);
  }
  // Index 5 of kAllOrientations is MX90, the one instance the sample places off the diagonal.
  EXPECT_EQ(top->instances[5].translate, (Translate{100, 50, Orientation::MX90}));
  EXPECT_TRUE(top->cell_boundary.shapes.empty());
}

// Equal record by record, apart from the dates.
void expect_same_stream(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
  auto a = t::walk(x);
  auto b = t::walk(y);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].type, b[i].type) << i;
    // BGNLIB and BGNSTR hold dates, so only their type is compared.
    if (a[i].type == t::BGNLIB || a[i].type == t::BGNSTR) continue;
    ASSERT_EQ(a[i].data, b[i].data) << "record " << i;
  }
  // Comparing the total sizes also covers the date records, whose data the loop skips.
  EXPECT_EQ(x.size(), y.size());
}

// The read library is written again with a default Technology, and outside the dates both streams
// must agree.
TEST_F(GdsFiles, write_read_write_is_byte_identical_apart_from_dates) {
  ASSERT_TRUE(GdsWriter::write_file(sample_design(), path("a.gds")).ok());
  auto r = GdsReader::read_file(path("a.gds"));
  ASSERT_TRUE(r.ok());
  Technology tech;
  // Only the library from the read result is passed on; the scale read back is not used.
  ASSERT_TRUE(GdsWriter::write_file(Design(tech, r.value().first), path("b.gds")).ok());
  expect_same_stream(slurp(path("a.gds")), slurp(path("b.gds")));
  // The file is encoded straight from the library; the converted record
  // saved gives the same stream.
  auto record = GdsWriter::convert_library(sample_library(), 1000);
  ASSERT_TRUE(record.ok());
  auto saved = gds::save_library(record.value());
  ASSERT_TRUE(saved.ok()) << saved.error();
  expect_same_stream(slurp(path("a.gds")), saved.value());
}

TEST_F(GdsFiles, a_stream_of_many_write_chunks_is_the_record_saved_whole) {
  // Random shapes of every kind, enough for the file to be written in many
  // pieces, with point lists longer than one XY record holds.
  std::mt19937 rng(18);
  // The fixed seed 18 keeps the random library repeatable. Coordinates stay within ±10^6, so
  // adding a star radius of 200000 stays inside int32.
  auto coord = [&] { return std::uniform_int_distribution<int32_t>(-1000000, 1000000)(rng); };
  Library lib = sample_library();
  const CellId sub = lib.get_id_by_name("SUB").value();
  for (int c = 0; c < 3; ++c) {
    Cell cell("BIG_" + std::to_string(c));
    for (int i = 0; i < 6000; ++i) {
      // Five layers per cell with the cell index as datatype, so each cell's shapes spread over
      // several layers.
      const LayerId layer{static_cast<uint16_t>(i % 5), static_cast<uint16_t>(c)};
      const Vertex at{coord(), coord()};
      // i % 4 picks the kind: 0 and 1 give rectangles, 2 a star polygon, and 3 a path whose end
      // style cycles through EndStyle values 0 to 2.
      switch (i % 4) {
        case 0:
        case 1:
          cell.add_shape_unchecked(layer, Rectangle::make(at, {at.x + 1 + i % 90, at.y + 1 + i % 70}));
          break;
        case 2: {
          // Only i == 2 gets 9000 points, enough to overflow one XY record. The other star
          // polygons have between 5 and 41 points, because i % 40 is even for these i.
          const size_t n = i == 2 ? 9000 : 3 + static_cast<size_t>(i % 40);
          std::vector<Vertex> ring;  // a star around `at`, so that it is simple
          for (size_t k = 0; k < n; ++k) {
            const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
            // Radii alternate between 200000 and 80000, so the ring zigzags around its centre
            // without crossing itself.
            const double r = k % 2 ? 80000.0 : 200000.0;
            ring.push_back({at.x + static_cast<int32_t>(std::lround(r * std::cos(a))),
                            at.y + static_cast<int32_t>(std::lround(r * std::sin(a)))});
          }
          cell.add_shape_unchecked(layer, Polygon::make(ring));
          break;
        }
        default:
          cell.add_shape_unchecked(layer, Path::make({at, {at.x + 50, at.y}, {at.x + 50, at.y + 80}}, 2 + 2 * (i % 5),
                                                     static_cast<EndStyle>(i % 3)));
      }
    }
    for (int i = 0; i < 500; ++i) {
      // The instances cycle through all eight orientations.
      cell.add_instance(Instance{"i", sub, Translate{coord(), coord(), kAllOrientations[i % 8]}}, lib);
    }
    lib.add_cell(std::move(cell));
  }
  ASSERT_TRUE(GdsWriter::write_file(Design(Technology{}, lib), path("big.gds")).ok());
  const std::vector<uint8_t> written = slurp(path("big.gds"));
  // The file must exceed 1 MiB and still equal the record converted and saved in one piece.
  ASSERT_GT(written.size(), size_t{1} << 20);
  auto record = GdsWriter::convert_library(lib, 1000);
  ASSERT_TRUE(record.ok());
  auto saved = gds::save_library(record.value());
  ASSERT_TRUE(saved.ok()) << saved.error();
  expect_same_stream(written, saved.value());
}

// convert_library sets the user unit to 1 / dbu_per_um micrometres and the metre unit to 10^-6 /
// dbu_per_um, so 2000 gives 0.0005 and 5e-10. At 10000 per micrometre the scale would be 10^10 per
// metre, above the uint32 maximum, so it saturates.
TEST_F(GdsFiles, database_unit_sets_units_and_the_scale_read_back) {
  auto units = [&](uint32_t dbu) {
    auto rec = GdsWriter::convert_library(sample_library(), dbu);
    return std::pair(rec.value().user_unit, rec.value().meter_unit);
  };
  EXPECT_EQ(units(1000), std::pair(0.001, 1e-9));
  EXPECT_EQ(units(2000), std::pair(0.0005, 5e-10));

  ASSERT_TRUE(GdsWriter::write_file(sample_design(10000), path("fine.gds")).ok());
  EXPECT_EQ(GdsReader::read_file(path("fine.gds")).value().second, 4294967295u);  // 1e10 saturates

  // A scale of 0 is named for what it is, by the writer and the conversion alike.
  const std::string zero_text =
      "GDS conversion error: dbu_per_um is 0: the database unit would be infinitely large; set a positive number "
      "of DBU per micrometre";
  // The failed write must leave no file behind.
  auto zero = GdsWriter::write_file(sample_design(0), path("zero.gds"));
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(display_text(zero.error()), zero_text);
  EXPECT_FALSE(std::filesystem::exists(path("zero.gds")));
  auto zero_record = GdsWriter::convert_library(sample_library(), 0);
  ASSERT_FALSE(zero_record.ok());
  EXPECT_EQ(display_text(zero_record.error()), zero_text);
}

// An instance pushed straight into instances, not through add_instance, can name a master the
// library lacks: a detached id or one never issued. write_file must refuse it with the id's text
// and create no file.
TEST_F(GdsFiles, conversion_refuses_dangling_instances_and_shared_names) {
  struct Case {
    CellId master;
    const char* expected;
  };
  for (const Case& c :
       {Case{CellId::detached(), "GDS conversion error: Referenced CellId Detached not found in library"},
        Case{CellId::id(7), "GDS conversion error: Referenced CellId Id(7) not found in library"}}) {
    Library lib = sample_library();
    Cell extra("EXTRA");
    extra.instances.push_back(Instance{"x", c.master, Translate{}});
    lib.add_cell(std::move(extra));
    auto r = GdsWriter::write_file(Design(Technology{}, lib), path("dangling.gds"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(display_text(r.error()), c.expected);
    EXPECT_FALSE(std::filesystem::exists(path("dangling.gds")));
  }

  // Two cells named A would give two structures with the same STRNAME.
  Library twins("twins");
  twins.add_cell(Cell("A"));
  twins.add_cell(Cell("A"));
  auto r = GdsWriter::convert_library(twins, 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(display_text(r.error()), "GDS conversion error: Cell name 'A' is used by more than one cell");
}

// What GDSII cannot carry is refused before any byte is written, naming
// where it is; a negative width is the format's own absolute width and is
// written, and read back, as it is.
TEST_F(GdsFiles, conversion_refuses_what_gdsii_cannot_carry_and_names_it) {
  struct Case {
    const char* what;
    std::string cell_name;
    std::optional<Shape> bad;  // added last on layer 2/1 of the cell
    const char* expected;      // null: written and read back unchanged
  };
  const std::vector<Vertex> line{{0, 0}, {100, 0}};
  const Case cases[] = {
      {"no points", "TOP", Shape(Path::make({}, 10, EndStyle::Butt)),
       "GDS conversion error: Shape 1 on layer 2/1 of cell 'TOP' is a path without points"},
      {"width -2^31", "TOP", Shape(Path::make(line, INT32_MIN, EndStyle::Square)),
       "GDS conversion error: Shape 1 on layer 2/1 of cell 'TOP' is a path of width -2147483648, whose absolute "
       "value GDSII cannot hold"},
      {"empty name", "", std::nullopt,
       "GDS conversion error: A cell has an empty name, which a GDSII structure cannot carry"},
      {"negative width", "TOP", Shape(Path::make(line, -10, EndStyle::Square)), nullptr},
      {"one point", "TOP", Shape(Path::make({{5, 5}}, 10, EndStyle::Butt)), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first so that the exists check below sees only this case's outcome.
    std::filesystem::remove(path("bad.gds"));
    Library lib("L");
    Cell cell(c.cell_name);
    // A shape on a lower layer comes first in the file but is fine; the bad
    // one is named by its position on its own layer.
    cell.add_shape_unchecked({1, 0}, Shape(Rectangle::make({0, 0}, {10, 10})));
    cell.add_shape_unchecked({2, 1}, Shape(Rectangle::make({0, 0}, {10, 10})));
    // The bad shape is the second on layer 2/1, hence "Shape 1" in the expected text; the
    // rectangle on 1/0 does not shift that count.
    if (c.bad) cell.add_shape_unchecked({2, 1}, *c.bad);
    lib.add_cell(std::move(cell));
    auto r = GdsWriter::write_file(Design(Technology{}, lib), path("bad.gds"));
    // Accepted cases, a negative width and a single point included, must read back with the same
    // width, points and bounding box.
    if (!c.expected) {
      ASSERT_TRUE(r.ok()) << display_text(r.error());
      auto back = GdsReader::read_file(path("bad.gds"));
      ASSERT_TRUE(back.ok());
      const Layer* layer = back.value().first.get_cell_by_name(c.cell_name)->get_layer({2, 1});
      ASSERT_NE(layer, nullptr);
      ASSERT_EQ(layer->shapes.size(), 2u);
      EXPECT_EQ(layer->shapes[1].path().width(), c.bad->path().width());
      EXPECT_EQ(layer->shapes[1].path().vertices(), c.bad->path().vertices());
      EXPECT_EQ(layer->shapes[1].aabb(), c.bad->aabb());
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(display_text(r.error()), c.expected);
    EXPECT_FALSE(std::filesystem::exists(path("bad.gds")));
    // convert_library must refuse with exactly the text write_file gave.
    auto record = GdsWriter::convert_library(lib, 1000);
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(display_text(record.error()), c.expected);
  }
}

// After the path, the message carries the system's text for the failed open.
TEST_F(GdsFiles, unreadable_files_report_the_path_and_reason) {
  auto missing = GdsReader::read_file(path("none.gds"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(display_text(missing.error()),
            "GDS read failed: Failed to load GDS file: " + path("none.gds") + ": No such file or directory");

  ASSERT_TRUE(GdsWriter::write_file(sample_design(), path("whole.gds")).ok());
  std::vector<uint8_t> bytes = slurp(path("whole.gds"));
  ASSERT_GT(bytes.size(), 4u);
  bytes.erase(bytes.end() - 4, bytes.end());  // drop ENDLIB
  // ENDLIB is a bare four-byte record, so the cut file ends on a record boundary and the error
  // offset equals the new size.
  auto truncated = GdsReader::read_file(put("cut.gds", bytes));
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(
      display_text(truncated.error()),
      fmt::format("GDS read failed: Failed to load GDS file: {}: unexpected end of file at byte {} (expected ENDLIB)",
                  path("cut.gds"), bytes.size()));

  // The scratch directory itself is given as the target, which cannot be opened as a file.
  auto unwritable = GdsWriter::write_file(sample_design(), dir_);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(display_text(unwritable.error()),
            "GDS write failed: Failed to save GDS file: " + dir_ + ": Is a directory");
}

// --- reading elements that this system never writes ---

void head(t::Bytes& b, uint64_t meter_unit = t::R8_1EM9) {
  // Writes a minimal library prologue: HEADER 600, BGNLIB with two six-value dates, LIBNAME "L",
  // and UNITS of 1e-3 with the given metre unit.
  b.i16(t::HEADER, {600}).i16(t::BGNLIB, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::LIBNAME, "L");
  b.r8(t::UNITS, {t::R8_1EM3, meter_unit});
}
// Opens a structure; the caller adds its elements and the ENDSTR.
void begin(t::Bytes& b, const std::string& name) {
  b.i16(t::BGNSTR, {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0}).str(t::STRNAME, name);
}
// Writes one SREF at (1, 2). STRANS, MAG and ANGLE are added only when given, in that order.
void sref(t::Bytes& b, const std::string& name, std::optional<uint16_t> strans = {}, std::optional<double> angle = {},
          std::optional<double> mag = {}) {
  b.none(t::SREF).str(t::SNAME, name);
  if (strans) b.bits(t::STRANS, *strans);
  if (mag) b.r8(t::MAG, {gds::to_real8(*mag).value()});
  if (angle) b.r8(t::ANGLE, {gds::to_real8(*angle).value()});
  b.i32(t::XY, {1, 2}).none(t::ENDEL);
}

// Loads the whole record first and then converts it, the two-step path that read_file is compared
// against. Load errors are wrapped as GDS read errors.
Result<std::pair<Library, uint32_t>, IoError> read_bytes(const std::vector<uint8_t>& bytes) {
  auto rec = gds::load_library(bytes);
  if (!rec) return Err(IoError::gds_read(rec.error()));
  return GdsReader::convert_library(std::move(rec).value());
}

TEST(GdsReading, sref_angles_map_to_orientations_modulo_a_full_turn) {
  struct Case {
    std::optional<uint16_t> strans;
    std::optional<double> angle;
    Orientation expected;
  };
  // Angles are taken modulo 360, so -90 reads as R270 and 450 as R90, and 90.7 still maps to R90.
  // 45 and 1e70 give R0, and with the reflection bit 45 gives plain R0, dropping the mirror too.
  // Bits other than 0x8000, as in 0x0006, leave 90 reading as R90.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Orientation::R0},
      {0, std::nullopt, Orientation::R0},
      {0, 90.0, Orientation::R90},
      {0, 90.7, Orientation::R90},
      {0, 180.0, Orientation::R180},
      {0, 270.0, Orientation::R270},
      {0, -90.0, Orientation::R270},
      {0, 450.0, Orientation::R90},
      {0, 45.0, Orientation::R0},
      {0x8000, std::nullopt, Orientation::MX},
      {0x8000, 90.0, Orientation::MX90},
      {0x8000, 180.0, Orientation::MX180},
      {0x8000, -90.0, Orientation::MX270},
      {0x8000, 45.0, Orientation::R0},
      {0x0006, 90.0, Orientation::R90},
      {0, 1e70, Orientation::R0},
  };
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  for (const Case& c : cases) sref(b, "SUB", c.strans, c.angle);
  b.none(t::ENDSTR);
  begin(b, "SUB");  // children after parents
  b.none(t::ENDSTR).none(t::ENDLIB);
  auto r = read_bytes(b.out);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Cell* top = r.value().first.get_cell_by_name("TOP");
  ASSERT_EQ(top->instances.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(top->instances[i].translate.orientation, cases[i].expected) << "case " << i;
    // SUB follows TOP in the file, so it gets handle 1, and the references that came before it
    // still resolve to it.
    EXPECT_EQ(top->instances[i].cell_id, CellId::id(1));
  }
}

// The reference to MISSING is dropped, and the name counter counts only kept references, so the
// second A becomes A_1, not A_2.
TEST(GdsReading, references_to_missing_structures_are_dropped_without_gaps_in_names) {
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  sref(b, "A");
  sref(b, "MISSING");
  sref(b, "A");
  b.none(t::ENDSTR);
  begin(b, "A");
  b.none(t::ENDSTR).none(t::ENDLIB);
  auto r = read_bytes(b.out);
  ASSERT_TRUE(r.ok());
  const Cell* top = r.value().first.get_cell_by_name("TOP");
  ASSERT_EQ(top->instances.size(), 2u);
  EXPECT_EQ(top->instances[0].name, "A_0");
  EXPECT_EQ(top->instances[1].name, "A_1");
}

TEST(GdsReading, a_repeated_structure_name_leaves_the_earlier_handle_an_empty_cell) {
  // A(shape at 0) TOP(refs A) A(shape at 100): both As convert into the
  // later handle, the earlier keeps an empty cell, and TOP's reference names
  // the later one, though that structure follows it in the file.
  t::Bytes b;
  head(b);
  begin(b, "A");
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 10, 0, 10, 10, 0, 0});
  b.none(t::ENDEL).none(t::ENDSTR);
  begin(b, "TOP");
  sref(b, "A");
  b.none(t::ENDSTR);
  begin(b, "A");
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {100, 0, 110, 0, 110, 10, 100, 0});
  b.none(t::ENDEL).none(t::ENDSTR).none(t::ENDLIB);
  testing::internal::CaptureStderr();
  auto r = read_bytes(b.out);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Library& lib = r.value().first;
  // Each of the three structures took a handle, so next_id is 3 though only two names remain, and
  // the name A resolves to handle 2.
  EXPECT_EQ(lib.next_id(), 3u);
  EXPECT_EQ(lib.get_id_by_name("A"), CellId::id(2));
  const Cell* first = lib.get_cell(CellId::id(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "A");
  EXPECT_TRUE(first->layers.empty());
  // The replaced cell stays at handle 0 with its name, but with no shapes and a detached id.
  EXPECT_TRUE(first->id.is_detached());
  const Cell* a = lib.get_cell(CellId::id(2));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->id, CellId::id(2));
  ASSERT_EQ(a->get_layer({1, 0})->shapes.size(), 1u);
  EXPECT_EQ(a->get_layer({1, 0})->shapes[0].aabb().min.x, 100);
  const Cell* top = lib.get_cell_by_name("TOP");
  ASSERT_EQ(top->instances.size(), 1u);
  EXPECT_EQ(top->instances[0].cell_id, CellId::id(2));
  EXPECT_EQ(top->instances[0].name, "A_0");
  EXPECT_EQ(top->version, 1u);
  // Stderr names the repeated structure, and the reference never meets an unknown handle.
  EXPECT_EQ(err.find("unknown CellId"), std::string::npos) << err;
  EXPECT_NE(err.find("structure whose name an earlier one has"), std::string::npos) << err;
}

TEST(GdsReading, paths_boxes_and_signed_datatypes_become_shapes) {
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  // PATHTYPE 4 without WIDTH reads as a zero-width Butt path whose box is just the centre line.
  b.none(t::PATH).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i16(t::PATHTYPE, {4});
  b.i32(t::XY, {0, 0, 10, 0}).none(t::ENDEL);
  b.none(t::PATH).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i16(t::PATHTYPE, {1}).i32(t::WIDTH, {6});
  b.i32(t::XY, {0, 0, 0, 10}).none(t::ENDEL);
  // BOXTYPE -1 reads as datatype 65535, and the rectangle spans the extremes of the points:
  // (-4,-3) to (5,8).
  b.none(t::BOX).i16(t::LAYER, {2}).i16(t::BOXTYPE, {-1});
  b.i32(t::XY, {5, -3, -4, 8, 5, 8, -4, -3, 5, -3}).none(t::ENDEL);
  b.none(t::BOUNDARY).i16(t::LAYER, {-2}).i16(t::DATATYPE, {-1}).i32(t::XY, {0, 0, 1, 0, 1, 1, 0, 0});
  b.none(t::ENDEL).none(t::ENDSTR).none(t::ENDLIB);
  auto r = read_bytes(b.out);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Cell* top = r.value().first.get_cell_by_name("TOP");
  const auto& paths = top->get_layer({1, 0})->shapes;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].path().width(), 0);
  EXPECT_EQ(paths[0].path().end_style(), EndStyle::Butt);
  EXPECT_EQ(paths[0].aabb(), (AABB{{0, 0}, {10, 0}}));
  EXPECT_EQ(paths[1].path().end_style(), EndStyle::Round);
  // PATHTYPE 1 with width 6 is Round, and its box extends half the width, 3, beyond the line from
  // (0,0) to (0,10) on every side.
  EXPECT_EQ(paths[1].aabb(), (AABB{{-3, -3}, {3, 13}}));
  const Rectangle& box = top->get_layer({2, 65535})->shapes.at(0).rectangle();
  EXPECT_EQ(box.lower_left, (Vertex{-4, -3}));
  EXPECT_EQ(box.upper_right, (Vertex{5, 8}));
  // Layer -2 and datatype -1 become 65534 and 65535, and the closed four-point list is kept as
  // four vertices.
  EXPECT_EQ(top->get_layer({65534, 65535})->shapes.at(0).polygon().vertices().size(), 4u);
}

// The scale is 1 / meter_unit clamped to the uint32 range: 1e-9 gives 10^9, 1e-10 and a zero unit
// give the maximum, and a negative unit gives 0.
TEST(GdsReading, scale_is_database_units_per_metre_saturated) {
  const std::pair<uint64_t, uint32_t> cases[] = {
      {t::R8_1EM9, 1000000000u},
      {0x3C10C6F7A0B5ED8Dull, 1000000u},     // 1e-6
      {0x386DF37F675EF6ECull, 4294967295u},  // 1e-10
      {0, 4294967295u},                      // a zero unit
      {0xBC10C6F7A0B5ED8Dull, 0u},           // negative
  };
  for (auto [unit, scale] : cases) {
    t::Bytes b;
    head(b, unit);
    b.none(t::ENDLIB);
    auto r = read_bytes(b.out);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().second, scale);
  }
}

// Two AREFs, one SREF with MAG 2, one with MAG 1 and one TEXT. MAG 1 is not counted, and both
// SREFs still become instances. The whole report is a single line whose wording follows each
// count.
TEST(GdsReading, dropped_arrays_and_magnifications_are_reported_once) {
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  for (int i = 0; i < 2; ++i) {
    b.none(t::AREF).str(t::SNAME, "SUB").i16(t::COLROW, {2, 2}).i32(t::XY, {0, 0, 20, 0, 0, 20}).none(t::ENDEL);
  }
  sref(b, "SUB", 0, std::nullopt, 2.0);
  sref(b, "SUB", 0, std::nullopt, 1.0);
  b.none(t::TEXT).i16(t::LAYER, {1}).i16(t::TEXTTYPE, {0}).i32(t::XY, {0, 0}).str(t::STRING, "t").none(t::ENDEL);
  b.none(t::ENDSTR);
  begin(b, "SUB");
  b.none(t::ENDSTR).none(t::ENDLIB);
  ::testing::internal::CaptureStderr();
  auto r = read_bytes(b.out);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(err, "Warning: GDS import ignored 2 AREF elements, 1 SREF magnification other than 1 and 1 TEXT element\n");
  EXPECT_EQ(r.value().first.get_cell_by_name("TOP")->instances.size(), 2u);

  // A clean file says nothing.
  t::Bytes clean;
  head(clean);
  clean.none(t::ENDLIB);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(read_bytes(clean.out).ok());
  // A file with nothing dropped prints no warning at all.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(GdsReading, every_kind_of_dropped_or_changed_content_is_counted_in_the_one_warning) {
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  // A boundary with two properties, a node, two texts.
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 10, 0, 10, 10, 0, 0});
  b.i16(t::PROPATTR, {1}).str(t::PROPVALUE, "net").i16(t::PROPATTR, {2}).str(t::PROPVALUE, "x").none(t::ENDEL);
  b.none(t::NODE).i16(t::LAYER, {1}).i16(t::NODETYPE, {0}).i32(t::XY, {0, 0}).none(t::ENDEL);
  for (int k = 0; k < 2; ++k) {
    b.none(t::TEXT).i16(t::LAYER, {1}).i16(t::TEXTTYPE, {0}).i32(t::XY, {0, 0}).str(t::STRING, "t").none(t::ENDEL);
  }
  // A path with custom end extensions.
  b.none(t::PATH).i16(t::LAYER, {2}).i16(t::DATATYPE, {0}).i16(t::PATHTYPE, {4}).i32(t::WIDTH, {4});
  b.i32(t::BGNEXTN, {3}).i32(t::ENDEXTN, {5}).i32(t::XY, {0, 0, 10, 0}).none(t::ENDEL);
  // Rotations a placement cannot hold, and ones it can.
  sref(b, "SUB", 0, 45.0);
  sref(b, "SUB", 0, 90.5);
  sref(b, "SUB", 0, -90.0);
  sref(b, "SUB", 0, 450.0);
  b.none(t::ENDSTR);
  begin(b, "SUB");
  b.none(t::ENDSTR);
  // The second SUB structure counts as a repeated name.
  begin(b, "SUB");
  b.none(t::ENDSTR).none(t::ENDLIB);

  ::testing::internal::CaptureStderr();
  auto from_record = read_bytes(b.out);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(from_record.ok());
  // The counts come from two PROPATTR/PROPVALUE pairs on one boundary, one NODE, two TEXTs, the
  // PATHTYPE 4 path with BGNEXTN and ENDEXTN, two of the four angles and the second SUB.
  EXPECT_EQ(err,
            "Warning: GDS import ignored 2 TEXT elements, 1 NODE element, 2 element properties, 1 PATHTYPE 4 end "
            "extension (read as flush ends), 2 SREF rotations that are not a multiple of 90 degrees and 1 structure "
            "whose name an earlier one has (the later one replaces it)\n");

  // Reading the file straight says the same.
  const std::string path = ::testing::TempDir() + "vemra_dropped.gds";
  ASSERT_TRUE(test::write_file_bytes(path, b.out).ok());
  ::testing::internal::CaptureStderr();
  // read_file decodes the file itself rather than going through read_bytes, yet must print the
  // same warning.
  auto from_file = GdsReader::read_file(path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), err);
  ASSERT_TRUE(from_file.ok());
  std::filesystem::remove(path);
}

TEST(GdsReading, boundaries_of_fewer_than_three_points_are_dropped_and_reported) {
  // Each degenerate boundary touches the good square on the same layer, so
  // merging it into the layer boundary would stop the import.
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0});
  b.none(t::ENDEL);
  // One point, two points and an empty XY record (int32 data type, no bytes) make the three
  // degenerate boundaries.
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {2, 2}).none(t::ENDEL);
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {1, 1, 3, 3}).none(t::ENDEL);
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).rec(t::XY, 3, {}).none(t::ENDEL);
  // The AREF and the MAG 2 reference add their own counts, so the warning lists three kinds.
  b.none(t::AREF).str(t::SNAME, "TOP").i16(t::COLROW, {2, 2}).i32(t::XY, {0, 0, 20, 0, 0, 20}).none(t::ENDEL);
  sref(b, "TOP", 0, std::nullopt, 2.0);
  b.none(t::ENDSTR).none(t::ENDLIB);
  ::testing::internal::CaptureStderr();
  auto r = read_bytes(b.out);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  EXPECT_EQ(err,
            "Warning: GDS import ignored 1 AREF element, 1 SREF magnification other than 1 and 3 BOUNDARY "
            "elements with fewer than 3 points\n");
  const Layer* layer = r.value().first.get_cell_by_name("TOP")->get_layer({1, 0});
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->shapes.size(), 1u);
  EXPECT_EQ(layer->shapes[0].polygon().vertices().size(), 5u);
  // Only the good square remains, and the layer boundary holds it alone.
  EXPECT_EQ(layer->boundary().shapes.size(), 1u);
}

TEST(GdsReading, boundaries_with_points_repeated_at_once_keep_them_and_are_triangulated_silently) {
  // Files written by other tools repeat points; the stored list stays as read
  // and the concave polygon is cut into triangles covering its whole area.
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0});
  b.i32(t::XY, {0, 0, 0, 0, 2, 0, 2, 0, 0, 10, 0, 6, -4, 6, 0, 0}).none(t::ENDEL);
  b.none(t::ENDSTR).none(t::ENDLIB);
  ::testing::internal::CaptureStderr();
  auto r = read_bytes(b.out);
  // Repeated points do not count as dropped content, so nothing is printed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Layer* layer = r.value().first.get_cell_by_name("TOP")->get_layer({1, 0});
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->shapes.size(), 1u);
  const Polygon& p = layer->shapes[0].polygon();
  const std::vector<Vertex> read{{0, 0}, {0, 0}, {2, 0}, {2, 0}, {0, 10}, {0, 6}, {-4, 6}, {0, 0}};
  EXPECT_EQ(std::vector<Vertex>(p.vertices().begin(), p.vertices().end()), read);
  ASSERT_TRUE(p.polygon_type().is_concave());
  // The distinct points (0,0), (2,0), (0,10), (0,6), (-4,6) give shoelace terms 0, 20, 0, 24 and
  // 0, so twice the area is 44. The triangles must cover exactly that.
  int64_t twice_area = 0;
  for (const Polygon& t : p.polygon_type().pieces) {
    const auto& v = t.vertices();
    // The cross product of two triangle edges, widened to 64 bits, is twice the triangle's signed
    // area. The signs must agree for the sum to reach 44.
    twice_area += int64_t{v[1].x - v[0].x} * (v[2].y - v[0].y) - int64_t{v[2].x - v[0].x} * (v[1].y - v[0].y);
  }
  EXPECT_EQ(twice_area, 44);
}

TEST(GdsReading, concave_boundaries_repeated_moved_read_as_each_made_on_its_own) {
  // Glyph-like outlines repeated across a row (in place, moved, and a
  // variant one point off), as text and flattened copies give: every shape
  // and every outline of the compacted layer equals what making it from its
  // own points gives, triangles included.
  const std::vector<std::vector<int32_t>> glyphs = {
      {0, 0, 60, 0, 60, 60, 40, 60, 40, 20, 20, 20, 20, 60, 0, 60},
      {0, 0, 90, 0, 90, 30, 70, 30, 70, 10, 50, 10, 50, 30, 30, 30, 30, 10, 10, 10, 10, 30, 0, 30},
      {0, 0, 0, 40, 10, 40, 10, 10, 40, 10, 40, 0},
      {0, 0, 60, 0, 60, 61, 40, 60, 40, 20, 20, 20, 20, 60, 0, 60}};
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  std::vector<std::vector<Vertex>> lists;
  // 160 boundaries: 40 copies of each glyph, glyph g on the row y = 100 g and copy k at x = 150 k.
  // Every third copy is one unit further right.
  for (int32_t k = 0; k < 40; ++k)
    for (size_t g = 0; g < glyphs.size(); ++g) {
      std::vector<int32_t> xy = glyphs[g];
      for (size_t i = 0; i < xy.size(); i += 2)
        xy[i] += 150 * k + (k % 3 == 0 ? 1 : 0), xy[i + 1] += 100 * static_cast<int32_t>(g);
      std::vector<Vertex> list;
      for (size_t i = 0; i < xy.size(); i += 2) list.push_back({xy[i], xy[i + 1]});
      // xy is closed for the file, and list gets the same closing point so that it matches the
      // list the reader stores.
      xy.push_back(xy[0]), xy.push_back(xy[1]);  // closed, as files have it
      list.push_back(list.front());
      lists.push_back(list);
      b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, xy).none(t::ENDEL);
    }
  // A bar in each U's notch makes clusters whose outlines are united again.
  for (int32_t k = 0; k < 40; ++k)
    b.none(t::BOUNDARY)
        .i16(t::LAYER, {1})
        .i16(t::DATATYPE, {0})
        .i32(t::XY, {150 * k + 25, 25, 150 * k + 35, 25, 150 * k + 35, 55, 150 * k + 25, 55, 150 * k + 25, 25})
        .none(t::ENDEL);
  b.none(t::ENDSTR).none(t::ENDLIB);
  auto r = read_bytes(b.out);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  const Layer* layer = r.value().first.get_cell_by_name("TOP")->get_layer({1, 0});
  ASSERT_NE(layer, nullptr);
  // Shapes keep file order: the 160 glyphs first, then the 40 bars.
  ASSERT_EQ(layer->shapes.size(), lists.size() + 40);
  for (size_t k = 0; k < lists.size(); ++k)
    ASSERT_TRUE(layer->shapes[k].polygon() == Polygon::make_from(lists[k])) << "shape " << k;
  size_t concave = 0;
  // Each polygon in the compacted boundary must equal a fresh make_from of its own points,
  // triangles included.
  for (const Shape& s : layer->boundary().shapes) {
    if (!s.is_polygon()) continue;
    const Polygon& p = s.polygon();
    ASSERT_TRUE(p == Polygon::make_from(std::vector<Vertex>(p.vertices().begin(), p.vertices().end())));
    concave += p.polygon_type().is_concave();
  }
  // More than 100 concave outlines show the merged boundary still has many concave members.
  EXPECT_GT(concave, 100u);
}

// Everything a reader leaves in a cell, shape by shape.
void expect_same_cell(const Cell& a, const Cell& b) {
  SCOPED_TRACE(a.name);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.version, b.version);
  ASSERT_EQ(a.instances.size(), b.instances.size());
  for (size_t k = 0; k < a.instances.size(); ++k) {
    EXPECT_EQ(a.instances[k].name, b.instances[k].name);
    EXPECT_EQ(a.instances[k].cell_id, b.instances[k].cell_id);
    EXPECT_EQ(a.instances[k].translate, b.instances[k].translate);
  }
  ASSERT_EQ(a.layers.size(), b.layers.size());
  // Shapes match when kind and bounding box agree, polygons compare equal and paths share points.
  // Path width and end style are compared only through the box.
  auto same_shapes = [](const std::vector<Shape>& x, const std::vector<Shape>& y) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k) {
      if (x[k].kind() != y[k].kind() || x[k].aabb() != y[k].aabb()) return false;
      if (x[k].is_polygon() && !(x[k].polygon() == y[k].polygon())) return false;
      if (x[k].is_path() && !(x[k].path().vertices() == y[k].path().vertices())) return false;
    }
    return true;
  };
  for (const auto& [id, layer] : a.layers) {
    const Layer* other = b.get_layer(id);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(same_shapes(layer.shapes, other->shapes)) << id.layer << "/" << id.datatype;
    EXPECT_TRUE(same_shapes(layer.boundary().shapes, other->boundary().shapes)) << id.layer << "/" << id.datatype;
    EXPECT_EQ(layer.boundary().aabb, other->boundary().aabb);
  }
}

TEST_F(GdsFiles, reading_a_file_converts_it_as_its_loaded_record_converts) {
  // The file reader converts while it decodes; the result must not differ
  // from converting the loaded record: structures listed children last,
  // references to a missing structure, boundaries written plainly and with
  // extras, shapes that touch and unite in the layer boundary, and enough of
  // them for the large-boundary paths.
  t::Bytes b;
  head(b);
  begin(b, "TOP");
  sref(b, "LEAF", 0x8000, 90.0);
  sref(b, "MISSING");
  // Two layers of many squares, listed in turns, one of them large enough
  // for its boundary to be filled alongside the reading.
  constexpr int32_t kSquares = 40000;
  for (int32_t k = 0; k < kSquares; ++k) {
    // Squares are 10 wide on a 12 pitch. Every seventh is 14 wide and overlaps its right neighbour
    // by 2, so parts of the layer unite. Rows hold 200 squares.
    const int32_t x = 12 * (k % 200), y = 12 * (k / 200), w = k % 7 == 0 ? 14 : 10;
    // 480 of every 500 squares go to layer 1 and the rest to layer 4, interleaved. That gives
    // 40000 × 480 / 500 = 38400 on layer 1, plus the triangle below for 38401.
    const int layer = k % 500 < 480 ? 1 : 4;
    b.none(t::BOUNDARY).i16(t::LAYER, {layer}).i16(t::DATATYPE, {0});
    b.i32(t::XY, {x, y, x + w, y, x + w, y + 10, x, y + 10, x, y}).none(t::ENDEL);
  }
  // A triangle with a property, so a boundary with extra records is read too.
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 30, 0, 0, 30, 0, 0});
  b.i16(t::PROPATTR, {1}).str(t::PROPVALUE, "p").none(t::ENDEL);
  // A path with no PATHTYPE and no extensions.
  b.none(t::PATH).i16(t::LAYER, {2}).i16(t::DATATYPE, {0}).i32(t::WIDTH, {4}).i32(t::XY, {0, 0, 50, 0});
  b.none(t::ENDEL);
  b.none(t::BOX).i16(t::LAYER, {3}).i16(t::BOXTYPE, {1}).i32(t::XY, {0, 0, 9, 0, 9, 9, 0, 9, 0, 0}).none(t::ENDEL);
  sref(b, "LEAF");
  b.none(t::ENDSTR);
  begin(b, "LEAF");
  b.none(t::BOUNDARY).i16(t::LAYER, {1}).i16(t::DATATYPE, {0}).i32(t::XY, {0, 0, 4, 0, 4, 4, 0, 0});
  b.none(t::ENDEL).none(t::ENDSTR).none(t::ENDLIB);

  // The same bytes go once through read_file and once through loading and then converting.
  auto streamed = GdsReader::read_file(put("mix.gds", b.out));
  ASSERT_TRUE(streamed.ok()) << display_text(streamed.error());
  auto record = gds::load_library(b.out);
  ASSERT_TRUE(record.ok()) << record.error();
  auto converted = GdsReader::convert_library(std::move(record).value());
  ASSERT_TRUE(converted.ok()) << display_text(converted.error());

  const Library& x = streamed.value().first;
  const Library& y = converted.value().first;
  EXPECT_EQ(streamed.value().second, converted.value().second);
  EXPECT_EQ(x.name, y.name);
  ASSERT_EQ(x.cells.size(), 2u);
  ASSERT_EQ(y.cells.size(), 2u);
  for (const char* name : {"TOP", "LEAF"}) {
    ASSERT_NE(x.get_cell_by_name(name), nullptr);
    ASSERT_NE(y.get_cell_by_name(name), nullptr);
    expect_same_cell(*x.get_cell_by_name(name), *y.get_cell_by_name(name));
  }
  // And both agree with adding the shapes one by one to a cell by hand.
  Cell by_hand("TOP");
  auto loaded = gds::load_library(b.out);
  ASSERT_TRUE(loaded.ok());
  // structures[0] is TOP, first in the file. Boundaries under three points are skipped as the
  // reader drops them. Paths become Butt with width defaulting to 0, and the single BOX is its
  // known 9 by 9 square.
  for (const gds::Element& e : loaded.value().structures[0].elements) {
    if (auto* p = std::get_if<gds::BoundaryElement>(&e)) {
      if (p->xy.size() >= 3)
        by_hand.add_shape_unchecked({uint16_t(p->layer), uint16_t(p->datatype)}, Polygon::make(p->xy));
    } else if (auto* q = std::get_if<gds::PathElement>(&e)) {
      by_hand.add_shape_unchecked({uint16_t(q->layer), uint16_t(q->datatype)},
                                  Path::make(q->xy, q->width.value_or(0), EndStyle::Butt));
    } else if (auto* r = std::get_if<gds::BoxElement>(&e)) {
      by_hand.add_shape_unchecked({uint16_t(r->layer), uint16_t(r->boxtype)}, Rectangle::make({0, 0}, {9, 9}));
    }
  }
  // Builds the hand cell's layer boundaries so they can be compared with the read cell's.
  by_hand.compact_boundaries();
  Cell read = *x.get_cell_by_name("TOP");
  // The hand cell has no instances and its own id and version, so these are cleared or copied
  // before comparing.
  read.instances.clear();
  read.id = by_hand.id;
  read.version = by_hand.version;
  expect_same_cell(read, by_hand);

  // The touching squares did unite: fewer boundary members than shapes.
  const Layer* layer = x.get_cell_by_name("TOP")->get_layer({1, 0});
  EXPECT_EQ(layer->shapes.size(), 38401u);
  EXPECT_LT(layer->boundary().shapes.size(), 38401u);
  // LEAF is referenced twice, and the reference to MISSING is dropped.
  EXPECT_EQ(x.get_cell_by_name("TOP")->instances.size(), 2u);
}

}  // namespace
}  // namespace vemra
