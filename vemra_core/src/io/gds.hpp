// Conversion of libraries to and from GDSII stream files. Files carry
// BOUNDARY, PATH, BOX and SREF elements; the scale read back is in database
// units per metre.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "io/gds_library.hpp"
#include "io/io_error.hpp"
#include "library/library.hpp"
#include "project/design.hpp"
#include "util/result.hpp"

namespace vemra {

struct GdsReader {
  // The library and its database units per metre (1 / database-unit size in
  // metres, rounded, saturated to 0..4294967295). A file that cannot be
  // loaded is GdsRead "Failed to load GDS file: {path}: {reason}".
  static Result<std::pair<Library, uint32_t>, IoError> read_file(const std::string& path);
  // One cell per structure, handles Id(0), Id(1), ... in file order; no
  // technology. AREF, TEXT and NODE elements, MAG, SREFs to structures not
  // in the file and BOUNDARY elements of fewer than 3 points are dropped;
  // dropped AREFs, magnifications other than 1 and boundaries are reported
  // in one "Warning: " line on standard error.
  static Result<std::pair<Library, uint32_t>, IoError> convert_library(gds::LibraryRecord record);
};

struct GdsWriter {
  // Converts with the design technology's dbu_per_um and creates or
  // replaces the file; failures to encode or save are GdsWrite "Failed to
  // save GDS file: {reason}". Stops when the design has no technology.
  static Status<IoError> write_file(const Design& design, const std::string& path);
  // Cells in handle order, layers in (layer, datatype) order, shapes in
  // insertion order, then the instances; dates are the current UTC time.
  // Fails with GdsConversion for an instance whose master is not stored, for
  // two cells of the same name, for a cell with an empty name, and for a path
  // that GDSII cannot carry (no points, or width -2^31, which has no absolute
  // value); the message names the cell, layer and shape. Negative widths are
  // written as they are (the format reads them as absolute widths).
  static Result<gds::LibraryRecord, IoError> convert_library(const Library& library, uint32_t dbu_per_um);
};

}  // namespace vemra
