// A GDSII library as the stream holds it: library header, structures and
// their elements, with exactly the fields the layout conversion uses. Other
// element kinds (AREF, TEXT, NODE) are kept only as their kind; properties,
// ELFLAGS, PLEX, path extensions and library-level extras are parsed and
// dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geo/vertex.hpp"
#include "io/gds_stream.hpp"
#include "util/result.hpp"

namespace vemra::gds {

// The format's date fields: full year, month 1-12, day, hour, minute, second.
struct Timestamp {
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// The current time in UTC.
Timestamp now_utc();

struct Strans {
  bool reflect = false;
  bool abs_mag = false;
  bool abs_angle = false;
  std::optional<double> mag;
  std::optional<double> angle;  // degrees, counter-clockwise
  friend bool operator==(const Strans&, const Strans&) = default;
};

// Points in file order; a BOUNDARY's list includes its closing point.
struct BoundaryElement {
  int16_t layer = 0;
  int16_t datatype = 0;
  std::vector<Vertex> xy;
  uint32_t properties = 0;  // PROPATTR records read over
  friend bool operator==(const BoundaryElement&, const BoundaryElement&) = default;
};

struct PathElement {
  int16_t layer = 0;
  int16_t datatype = 0;
  std::optional<int16_t> pathtype;
  std::optional<int32_t> width;
  std::vector<Vertex> xy;
  uint32_t properties = 0;  // PROPATTR records read over
  friend bool operator==(const PathElement&, const PathElement&) = default;
};

struct SrefElement {
  std::string sname;
  Vertex xy;
  std::optional<Strans> strans;
  uint32_t properties = 0;  // PROPATTR records read over
  friend bool operator==(const SrefElement&, const SrefElement&) = default;
};

struct BoxElement {
  int16_t layer = 0;
  int16_t boxtype = 0;
  std::vector<Vertex> xy;
  uint32_t properties = 0;  // PROPATTR records read over
  friend bool operator==(const BoxElement&, const BoxElement&) = default;
};

// AREF, TEXT or NODE: read over, kept only so that callers can tell what
// they did not get.
struct SkippedElement {
  RecordType kind = RecordType::TEXT;
  uint32_t properties = 0;  // PROPATTR records read over
  friend bool operator==(const SkippedElement&, const SkippedElement&) = default;
};

using Element = std::variant<BoundaryElement, PathElement, SrefElement, BoxElement, SkippedElement>;

struct StructureRecord {
  std::string name;
  Timestamp modified;
  Timestamp accessed;
  std::vector<Element> elements;
  friend bool operator==(const StructureRecord&, const StructureRecord&) = default;
};

struct LibraryRecord {
  std::string name;
  int16_t version = 3;
  Timestamp modified;
  Timestamp accessed;
  double user_unit = 0.001;  // size of a database unit in user units
  double meter_unit = 1e-9;  // size of a database unit in metres
  std::vector<StructureRecord> structures;
  friend bool operator==(const LibraryRecord&, const LibraryRecord&) = default;
};

// One element while it is being loaded: the fields of the Element it
// stands for, viewing buffers that live only as long as the visitor call.
struct ElementView {
  RecordType kind = RecordType::TEXT;  // BOUNDARY, PATH, BOX, SREF, or a skipped kind
  int16_t layer = 0;
  int16_t datatype = 0;  // BOXTYPE for a BOX
  std::optional<int16_t> pathtype;
  std::optional<int32_t> width;
  std::string_view sname;
  std::optional<Strans> strans;
  std::span<const Vertex> xy;  // an SREF's one point; empty for skipped kinds
  uint32_t properties = 0;     // PROPATTR records read over
};

// The element a view stands for, with its own copies, and back.
Element to_element(const ElementView& view);
ElementView view_of(const Element& element);

// Shape elements (BOUNDARY of 3 or more points, PATH, BOX) of one structure
// under one (LAYER, DATATYPE or BOXTYPE) pair.
struct LayerCount {
  int16_t layer = 0;
  int16_t datatype = 0;
  size_t shapes = 0;
  friend bool operator==(const LayerCount&, const LayerCount&) = default;
};

// What a structure holds, counted from its record headers before it is
// decoded, so that lists can be sized once. A hint only: counting stops at
// the first malformed record.
struct StructureSizes {
  size_t elements = 0;
  std::vector<LayerCount> layers;  // in the order of their first shape
};

// The sizes of a structure already loaded.
StructureSizes sizes_of(const StructureRecord& structure);

// Receives a stream's contents in file order while load_library decodes it,
// so that a caller can convert each element as it comes instead of holding
// the whole record. When loading fails part way, what was delivered so far
// is to be thrown away.
class LibraryVisitor {
 public:
  virtual ~LibraryVisitor() = default;
  // The library's own fields (no structures), before any structure.
  virtual void library(LibraryRecord header) = 0;
  // A structure once its STRNAME is read, then its elements, then its end.
  virtual void begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                               const StructureSizes& sizes) = 0;
  virtual void element(const ElementView& element) = 0;
  virtual void end_structure() = 0;
};

// Keeps everything it is handed as a LibraryRecord.
class RecordCollector final : public LibraryVisitor {
 public:
  void library(LibraryRecord header) override;
  void begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                       const StructureSizes& sizes) override;
  void element(const ElementView& element) override;
  void end_structure() override {}

  LibraryRecord record;
};

// Adds up the bytes that LibraryEncoder writes for what it is handed, so
// that the output buffer can be sized once; a record the encoder would
// refuse only makes the count too large.
class EncodedSize final : public LibraryVisitor {
 public:
  void library(LibraryRecord header) override;
  void begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                       const StructureSizes& sizes) override;
  void element(const ElementView& element) override;
  void end_structure() override;

  size_t bytes = 0;  // ENDLIB included
};

// Encodes what it is handed, in stream order, as it comes. Skipped element
// kinds have nothing to write. After a failure the rest is ignored and
// finish() reports it.
class LibraryEncoder final : public LibraryVisitor {
 public:
  // `expected_bytes`: room to make at once (EncodedSize), 0 when unknown.
  explicit LibraryEncoder(size_t expected_bytes = 0);
  // Streams instead: the bytes go to `sink` about `chunk_bytes` at a time,
  // and finish() hands over the rest and returns no bytes. Chunks handed
  // over before a failure stay handed over.
  LibraryEncoder(ByteSink sink, size_t chunk_bytes);
  void library(LibraryRecord header) override;
  void begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                       const StructureSizes& sizes) override;
  void element(const ElementView& element) override;
  void end_structure() override;
  // Ends the stream with ENDLIB; the bytes, or the first failure (a value
  // that cannot be encoded: a non-finite or out-of-range real, an over-long
  // string or one with a NUL).
  Result<std::vector<uint8_t>, std::string> finish();

 private:
  template <class F>
  void guarded(F&& write);
  RecordWriter w_;
  std::optional<std::string> failure_;
};

// Hands a loaded record to `visitor` part by part, as load_library would.
void visit_record(const LibraryRecord& record, LibraryVisitor& visitor);

// The first bytes of a stream (kStreamHeadBytes, or fewer when the file is
// shorter) checked before the rest is loaded: a gzip-compressed file and a
// first record that is not a well-formed HEADER are refused with the same
// texts as load_library gives.
inline constexpr size_t kStreamHeadBytes = 4;
Status<std::string> check_stream_head(std::span<const uint8_t> head);

// Parses a whole stream. Fails on any malformed or truncated record, on
// records out of place, and on missing required fields (a structure has
// exactly one STRNAME, before its elements); bytes after ENDLIB (tape
// padding) are ignored.
Result<LibraryRecord, std::string> load_library(std::span<const uint8_t> bytes);
// The same parse, handing each part to `visitor` as it is decoded.
Status<std::string> load_library(std::span<const uint8_t> bytes, LibraryVisitor& visitor);

// Encodes a library (LibraryEncoder over visit_record). Point lists longer
// than one XY record holds are split over consecutive XY records.
Result<std::vector<uint8_t>, std::string> save_library(const LibraryRecord& library);

}  // namespace vemra::gds
