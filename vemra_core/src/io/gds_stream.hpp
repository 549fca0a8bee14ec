// The GDSII stream format at the level of records: record and data type
// codes, big-endian decoding and encoding of record payloads, the format's
// 8-byte excess-64 reals, and NUL-padded strings. Every record read is
// bounds-checked; every record written is checked against the format's
// limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/vertex.hpp"
#include "util/prefault.hpp"
#include "util/result.hpp"

namespace vemra::gds {

enum class RecordType : uint8_t {
  HEADER = 0x00,
  BGNLIB = 0x01,
  LIBNAME = 0x02,
  UNITS = 0x03,
  ENDLIB = 0x04,
  BGNSTR = 0x05,
  STRNAME = 0x06,
  ENDSTR = 0x07,
  BOUNDARY = 0x08,
  PATH = 0x09,
  SREF = 0x0A,
  AREF = 0x0B,
  TEXT = 0x0C,
  LAYER = 0x0D,
  DATATYPE = 0x0E,
  WIDTH = 0x0F,
  XY = 0x10,
  ENDEL = 0x11,
  SNAME = 0x12,
  COLROW = 0x13,
  TEXTNODE = 0x14,
  NODE = 0x15,
  TEXTTYPE = 0x16,
  PRESENTATION = 0x17,
  STRING = 0x19,
  STRANS = 0x1A,
  MAG = 0x1B,
  ANGLE = 0x1C,
  REFLIBS = 0x1F,
  FONTS = 0x20,
  PATHTYPE = 0x21,
  GENERATIONS = 0x22,
  ATTRTABLE = 0x23,
  ELFLAGS = 0x26,
  NODETYPE = 0x2A,
  PROPATTR = 0x2B,
  PROPVALUE = 0x2C,
  BOX = 0x2D,
  BOXTYPE = 0x2E,
  PLEX = 0x2F,
  BGNEXTN = 0x30,
  ENDEXTN = 0x31,
  STRCLASS = 0x34,
  FORMAT = 0x36,
  MASK = 0x37,
  ENDMASKS = 0x38,
  LIBDIRSIZE = 0x39,
  SRFNAME = 0x3A,
  LIBSECUR = 0x3B,
};

enum class DataType : uint8_t {
  NoData = 0,
  BitArray = 1,
  Int16 = 2,
  Int32 = 3,
  Real4 = 4,
  Real8 = 5,
  Ascii = 6,
};

// "BOUNDARY", "XY", ...; "record 0x3c" for codes without a name here.
std::string record_name(RecordType type);

// STRANS flag bits.
inline constexpr uint16_t kStransReflect = 0x8000;
inline constexpr uint16_t kStransAbsMag = 0x0004;
inline constexpr uint16_t kStransAbsAngle = 0x0002;

// A record has a 4-byte header and at most 65530 payload bytes (the length
// field is 16 bits and must be even).
inline constexpr size_t kMaxRecordData = 65530;
// Points per XY record that the writer puts in one record: the record then
// stays below 0x8000 bytes, which some readers take for a signed length.
// Longer point lists continue in further XY records.
inline constexpr size_t kMaxXyPoints = 4095;

// The excess-64 base-16 real as its 8 bytes read big-endian. Exact for every
// double in range; fails for NaN, infinities and magnitudes the format
// cannot hold (about 5.4e-79 to 7.2e75).
Result<uint64_t, std::string> to_real8(double v);
// Rounds the 56-bit mantissa to the nearest double; unnormalised input is
// accepted.
double from_real8(uint64_t bits);

// One record, viewing the bytes it was read from. `offset` is the position
// of its header in the stream (for messages).
struct Record {
  RecordType type = RecordType::HEADER;
  DataType data_type = DataType::NoData;
  std::span<const uint8_t> data;
  size_t offset = 0;
};

// Reads records one by one from a byte span.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next record; nothing when the bytes end exactly at a record
  // boundary. A length below 4 or odd, or a record that runs past the end,
  // is an error.
  Result<std::optional<Record>, std::string> next();
  // next() for the common case: true with the record when a well-formed one
  // follows; false, consuming nothing, at the end or at a bad record (which
  // next() then reports).
  bool try_next(Record& r) {
    const size_t left = bytes_.size() - pos_;
    if (left < 4) return false;
    const uint8_t* p = bytes_.data() + pos_;
    const size_t length = (size_t{p[0]} << 8) | p[1];
    if (length < 4 || length % 2 != 0 || length > left) return false;
    r.type = static_cast<RecordType>(p[2]);
    r.data_type = static_cast<DataType>(p[3]);
    r.data = std::span<const uint8_t>(p + 4, length - 4);
    r.offset = pos_;
    pos_ += length;
    return true;
  }
  size_t offset() const { return pos_; }
  // Passes over `n` bytes that the caller has checked hold whole records.
  void skip(size_t n) { pos_ += n; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Payload decoders. Each checks the data type and the payload size and
// names the record and its offset in its message.
Result<std::vector<int16_t>, std::string> read_int16s(const Record& r);
Result<int16_t, std::string> read_int16(const Record& r);  // exactly one
Result<int32_t, std::string> read_int32(const Record& r);  // exactly one
Result<uint16_t, std::string> read_bit_array(const Record& r);
Result<std::vector<double>, std::string> read_real8s(const Record& r);
Result<double, std::string> read_real8(const Record& r);  // exactly one
// Appends the XY pairs to `out`.
Status<std::string> read_points(const Record& r, std::vector<Vertex>& out);
// The text with its trailing NUL padding removed.
Result<std::string, std::string> read_string(const Record& r);

// Where a streaming RecordWriter hands its bytes, a buffer at a time.
using ByteSink = std::function<void(std::span<const uint8_t>)>;

// Appends records to a stream held in memory, or, when given a sink, hands
// them on a chunk at a time so that memory stays at one chunk however long
// the stream. Each call fails, writing nothing, when the payload exceeds
// one record or cannot be encoded.
class RecordWriter {
 public:
  RecordWriter() = default;
  // Hands the bytes to `sink` whenever about `chunk_bytes` are waiting, and
  // at flush().
  RecordWriter(ByteSink sink, size_t chunk_bytes);

  Status<std::string> write_empty(RecordType type);
  Status<std::string> write_int16s(RecordType type, std::span<const int16_t> values);
  Status<std::string> write_int32s(RecordType type, std::span<const int32_t> values);
  Status<std::string> write_bit_array(RecordType type, uint16_t bits);
  Status<std::string> write_real8s(RecordType type, std::span<const double> values);
  // Padded with one NUL to even length; a NUL inside the text is refused
  // because it would not read back.
  Status<std::string> write_string(RecordType type, std::string_view text);
  // One XY record (up to kMaxRecordData / 8 points).
  Status<std::string> write_points(RecordType type, std::span<const Vertex> points);

  // A whole element as nearly every shape is written: the start record
  // (BOUNDARY or BOX), LAYER, DATATYPE or BOXTYPE, one XY record of at most
  // kMaxXyPoints points, and ENDEL, in one step. Cannot fail.
  void write_plain_shape(RecordType kind, RecordType datatype_record, int16_t layer, int16_t datatype,
                         std::span<const Vertex> points);

  // Room for `size` bytes in total; writes nothing.
  void reserve(size_t size);
  // Brings the reserved room into memory ahead of writing (see prefault).
  void prefault_reserved() { prefault(buf_.get() + size_, cap_ - size_); }
  // The bytes not yet handed to a sink.
  std::span<const uint8_t> bytes() const { return {buf_.get(), size_}; }
  std::vector<uint8_t> take();
  // Hands the waiting bytes to the sink; nothing without one.
  void flush();

 private:
  Status<std::string> header(RecordType type, DataType dt, size_t data_size);
  // Where the next `n` bytes go; they count as written.
  uint8_t* room(size_t n) {
    if (cap_ - size_ < n) make_room(n);
    uint8_t* p = buf_.get() + size_;
    size_ += n;
    return p;
  }
  void make_room(size_t n);
  // Not zeroed ahead: every byte is stored before it is handed on.
  std::unique_ptr<uint8_t[]> buf_;
  size_t size_ = 0;
  size_t cap_ = 0;
  ByteSink sink_;
};

}  // namespace vemra::gds
