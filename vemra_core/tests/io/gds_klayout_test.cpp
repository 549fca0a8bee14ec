// Interoperability with an independent GDSII implementation: KLayout, run
// headless. Skipped where the klayout program is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/gds.hpp"
#include "io/gds_sample.hpp"

namespace vemra {
namespace {

// Lists what KLayout reads: the database unit, per cell (by name) every
// shape as "layer/datatype kind bbox" and every instance as "inst master
// trans".
const char* kDumpScript = R"(import pya
ly = pya.Layout()
ly.read(path)
print("dbu %g" % ly.dbu)
for c in sorted(ly.each_cell(), key=lambda c: c.name):
    print("cell " + c.name)
    for li in sorted(ly.layer_indexes(), key=lambda i: (ly.get_info(i).layer, ly.get_info(i).datatype)):
        info = ly.get_info(li)
        for s in c.shapes(li).each():
            tag = "%d/%d" % (info.layer, info.datatype)
            if s.is_box():
                print("  %s box %s" % (tag, s.bbox().to_s()))
            elif s.is_path():
                print("  %s path w=%d bx=%d ex=%d round=%s %s" % (tag, s.path_width, s.path_bgnext, s.path_endext, s.round_path, s.bbox().to_s()))
            else:
                print("  %s polygon n=%d %s" % (tag, s.polygon.num_points(), s.bbox().to_s()))
    for inst in c.each_inst():
        print("  inst %s %s" % (inst.cell.name, inst.trans.to_s()))
)";

// Writes a library with what this system leaves out of its own files: an
// AREF, a TEXT, a path with extensions, a property, an r270 reference and a
// magnified one.
const char* kWriteScript = R"(import pya
ly = pya.Layout()
ly.dbu = 0.001
top = ly.create_cell("TOP")
sub = ly.create_cell("SUB")
l1 = ly.layer(1, 0)
sub.shapes(l1).insert(pya.Box(0, 0, 10, 10))
top.shapes(ly.layer(2, 0)).insert(pya.Text("label", pya.Trans(5, 5)))
top.shapes(ly.layer(3, 0)).insert(pya.Path([pya.Point(0, 0), pya.Point(100, 0)], 10, 3, 7))
s = top.shapes(l1).insert(pya.Box(0, 0, 50, 50))
s.set_property(1, "prop")
top.insert(pya.CellInstArray(sub.cell_index(), pya.Trans(pya.Trans.R270, pya.Vector(100, 200))))
top.insert(pya.CellInstArray(sub.cell_index(), pya.Trans(pya.Vector(0, 0)), pya.Vector(20, 0), pya.Vector(0, 20), 3, 2))
top.insert(pya.CellInstArray(sub.cell_index(), pya.ICplxTrans(2.0, 0, False, pya.Vector(300, 0))))
ly.write(path)
)";

class KLayoutInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v klayout >/dev/null 2>&1") != 0) GTEST_SKIP() << "klayout is not installed";
    std::string tmpl = ::testing::TempDir() + "vemra_klayout_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs a pya script with `path` bound; returns its standard output, and
  // its standard error in `err`.
  std::string run(const char* script, const std::string& gds, std::string& err) {
    std::string script_path = dir_ + "/script.py";
    std::ofstream(script_path) << script;
    std::string out_path = dir_ + "/out.txt";
    std::string err_path = dir_ + "/err.txt";
    std::string cmd = "klayout -b -r '" + script_path + "' -rd path='" + gds + "' >'" + out_path + "' 2>'" + err_path +
                      "' </dev/null";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    err = slurp(err_path);
    return slurp(out_path);
  }

  // KLayout's reader warnings and errors go to standard error; other
  // chatter of the host environment there is not our concern.
  static void expect_no_complaint(const std::string& err) {
    EXPECT_EQ(err.find("arning"), std::string::npos) << err;
    EXPECT_EQ(err.find("rror"), std::string::npos) << err;
  }

  static std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
};

TEST_F(KLayoutInterop, klayout_reads_every_shape_kind_and_orientation_we_write) {
  std::string gds = dir_ + "/ours.gds";
  ASSERT_TRUE(GdsWriter::write_file(Design(Technology{}, gds_test::sample_library()), gds).ok());
  std::string err;
  std::string out = run(kDumpScript, gds, err);
  expect_no_complaint(err);
  EXPECT_EQ(out,
            "dbu 0.001\n"
            "cell SUB\n"
            "  7/0 box (0,0;2,1)\n"
            "cell TOP\n"
            "  1/65535 box (0,0;5,3)\n"
            "  2/0 polygon n=3 (0,0;10,10)\n"
            "  3/0 path w=4 bx=2 ex=2 round=False (-2,-2;22,22)\n"
            "  3/0 path w=6 bx=3 ex=3 round=True (-3,27;23,33)\n"
            "  inst SUB r0 0,0\n"
            "  inst SUB r90 1000,-1000\n"
            "  inst SUB r180 2000,-2000\n"
            "  inst SUB r270 3000,-3000\n"
            "  inst SUB m0 4000,-4000\n"
            "  inst SUB m45 100,50\n"
            "  inst SUB m90 6000,-6000\n"
            "  inst SUB m135 7000,-7000\n");
}

TEST_F(KLayoutInterop, klayout_reads_a_polygon_longer_than_one_record) {
  Library lib("big");
  Cell c("BIG");
  std::vector<Vertex> ring;
  for (int32_t i = 0; i < 2500; ++i) ring.push_back({i, 0});
  for (int32_t i = 2499; i >= 0; --i) ring.push_back({i, 10});
  c.add_shape_unchecked({1, 0}, Polygon::make(ring));
  lib.add_cell(std::move(c));
  std::string gds = dir_ + "/big.gds";
  ASSERT_TRUE(GdsWriter::write_file(Design(Technology{}, lib), gds).ok());
  std::string err;
  std::string out = run(kDumpScript, gds, err);
  expect_no_complaint(err);
  // Every point arrives (without the closing one, which KLayout drops).
  EXPECT_EQ(out, "dbu 0.001\ncell BIG\n  1/0 polygon n=5000 (0,0;2499,10)\n");
}

// A negative width is written as it is: KLayout reads the absolute width and
// ends that a Square path pulls in by half of it, the same quadrilaterals
// that our segment model gives such a path.
TEST_F(KLayoutInterop, klayout_reads_negative_path_widths_as_our_segments_cover) {
  Library lib("neg");
  Cell c("NEG");
  c.add_shape_unchecked({1, 0}, Path::make({{0, 0}, {100, 0}}, -10, EndStyle::Butt));
  c.add_shape_unchecked({2, 0}, Path::make({{0, 0}, {100, 0}}, -10, EndStyle::Square));
  lib.add_cell(std::move(c));
  std::string gds = dir_ + "/neg.gds";
  ASSERT_TRUE(GdsWriter::write_file(Design(Technology{}, lib), gds).ok());
  std::string err;
  std::string out = run(kDumpScript, gds, err);
  expect_no_complaint(err);
  EXPECT_EQ(out,
            "dbu 0.001\ncell NEG\n"
            "  1/0 path w=10 bx=0 ex=0 round=False (0,-5;100,5)\n"
            "  2/0 path w=10 bx=-5 ex=-5 round=False (5,-5;95,5)\n");
  for (EndStyle style : {EndStyle::Butt, EndStyle::Square}) {
    std::vector<PolygonF64> quads = Shape(Path::make({{0, 0}, {100, 0}}, -10, style)).to_polygon_f64s();
    ASSERT_EQ(quads.size(), 1u);
    AABB box = quads[0].aabb();
    EXPECT_EQ(box, style == EndStyle::Butt ? (AABB{{0, -5}, {100, 5}}) : (AABB{{5, -5}, {95, 5}}));
  }
}

TEST_F(KLayoutInterop, we_read_a_file_that_klayout_wrote) {
  std::string gds = dir_ + "/theirs.gds";
  std::string err;
  run(kWriteScript, gds, err);
  ASSERT_TRUE(std::filesystem::exists(gds)) << err;

  ::testing::internal::CaptureStderr();
  auto r = GdsReader::read_file(gds);
  std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  EXPECT_EQ(warnings,
            "Warning: GDS import ignored 1 AREF element, 1 SREF magnification other than 1, 1 TEXT element, 1 element "
            "property and 1 PATHTYPE 4 end extension (read as flush ends)\n");
  const auto& [lib, scale] = r.value();
  EXPECT_EQ(scale, 1000000000u);
  const Cell* top = lib.get_cell_by_name("TOP");
  const Cell* sub = lib.get_cell_by_name("SUB");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(top->instances.size(), 2u);
  EXPECT_EQ(top->instances[0].translate, (Translate{100, 200, Orientation::R270}));
  EXPECT_EQ(top->instances[0].cell_id, sub->id);
  EXPECT_EQ(top->instances[1].translate, (Translate{300, 0, Orientation::R0}));
  const Layer* paths = top->get_layer({3, 0});
  ASSERT_NE(paths, nullptr);
  ASSERT_EQ(paths->shapes.size(), 1u);
  EXPECT_EQ(paths->shapes[0].path().width(), 10);
  EXPECT_EQ(paths->shapes[0].path().end_style(), EndStyle::Butt);  // extensions are not kept
  EXPECT_EQ(top->get_layer({1, 0})->shapes.size(), 1u);
  EXPECT_EQ(top->get_layer({2, 0}), nullptr);  // the text is not a shape
}

}  // namespace
}  // namespace vemra
