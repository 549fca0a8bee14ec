/*
 * Reads and writes the GDSII record layer: names record types, converts the format's 8-byte reals,
 * splits a byte span into records and turns a record's data into typed values, and builds records
 * into a big-endian buffer. RecordReader::next only frames records, and the read_* functions then
 * check the data type and size before decoding. RecordWriter keeps one growing byte buffer; with a
 * sink set, make_room flushes the buffer to the sink before making more room, and take hands back
 * whatever is left. Every writer checks the record first, so a refused record leaves the buffer
 * unchanged.
 */
#include "io/gds_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "util/text.hpp"

namespace vemra::gds {

std::string record_name(RecordType type) {
  switch (type) {
    case RecordType::HEADER:
      return "HEADER";
    case RecordType::BGNLIB:
      return "BGNLIB";
    case RecordType::LIBNAME:
      return "LIBNAME";
    case RecordType::UNITS:
      return "UNITS";
    case RecordType::ENDLIB:
      return "ENDLIB";
    case RecordType::BGNSTR:
      return "BGNSTR";
    case RecordType::STRNAME:
      return "STRNAME";
    case RecordType::ENDSTR:
      return "ENDSTR";
    case RecordType::BOUNDARY:
      return "BOUNDARY";
    case RecordType::PATH:
      return "PATH";
    case RecordType::SREF:
      return "SREF";
    case RecordType::AREF:
      return "AREF";
    case RecordType::TEXT:
      return "TEXT";
    case RecordType::LAYER:
      return "LAYER";
    case RecordType::DATATYPE:
      return "DATATYPE";
    case RecordType::WIDTH:
      return "WIDTH";
    case RecordType::XY:
      return "XY";
    case RecordType::ENDEL:
      return "ENDEL";
    case RecordType::SNAME:
      return "SNAME";
    case RecordType::COLROW:
      return "COLROW";
    case RecordType::TEXTNODE:
      return "TEXTNODE";
    case RecordType::NODE:
      return "NODE";
    case RecordType::TEXTTYPE:
      return "TEXTTYPE";
    case RecordType::PRESENTATION:
      return "PRESENTATION";
    case RecordType::STRING:
      return "STRING";
    case RecordType::STRANS:
      return "STRANS";
    case RecordType::MAG:
      return "MAG";
    case RecordType::ANGLE:
      return "ANGLE";
    case RecordType::REFLIBS:
      return "REFLIBS";
    case RecordType::FONTS:
      return "FONTS";
    case RecordType::PATHTYPE:
      return "PATHTYPE";
    case RecordType::GENERATIONS:
      return "GENERATIONS";
    case RecordType::ATTRTABLE:
      return "ATTRTABLE";
    case RecordType::ELFLAGS:
      return "ELFLAGS";
    case RecordType::NODETYPE:
      return "NODETYPE";
    case RecordType::PROPATTR:
      return "PROPATTR";
    case RecordType::PROPVALUE:
      return "PROPVALUE";
    case RecordType::BOX:
      return "BOX";
    case RecordType::BOXTYPE:
      return "BOXTYPE";
    case RecordType::PLEX:
      return "PLEX";
    case RecordType::BGNEXTN:
      return "BGNEXTN";
    case RecordType::ENDEXTN:
      return "ENDEXTN";
    case RecordType::STRCLASS:
      return "STRCLASS";
    case RecordType::FORMAT:
      return "FORMAT";
    case RecordType::MASK:
      return "MASK";
    case RecordType::ENDMASKS:
      return "ENDMASKS";
    case RecordType::LIBDIRSIZE:
      return "LIBDIRSIZE";
    case RecordType::SRFNAME:
      return "SRFNAME";
    case RecordType::LIBSECUR:
      return "LIBSECUR";
  }
  // A type byte outside the enum falls through to here and is shown as two hex digits, so error
  // texts never need a name table entry.
  return fmt::format("record 0x{:02x}", static_cast<unsigned>(type));
}

// ---------------------------------------------------------------------------
// 8-byte reals: sign bit, 7-bit exponent of 16 biased by 64, 56-bit mantissa
// read as a fraction in [1/16, 1) when normalised.

Result<uint64_t, std::string> to_real8(double v) {
  // NaN and infinities have no GDSII encoding, so they fail here before any exponent arithmetic
  // runs.
  if (!std::isfinite(v)) return Err(fmt::format("{} cannot be written as a GDSII real", format_float(v)));
  // Zero gets the all-zero pattern rather than an unnormalised mantissa; -0.0 loses its sign here.
  if (v == 0.0) return uint64_t{0};
  uint64_t sign = std::signbit(v) ? (uint64_t{1} << 63) : 0;
  int e2 = 0;
  double m = std::frexp(std::fabs(v), &e2);  // |v| = m * 2^e2, m in [0.5, 1)
  // Smallest power of 16 above |v|: 16^e16 with 4*e16 - e2 in 0..3.
  int e16 = e2 >= 0 ? (e2 + 3) / 4 : -((-e2) / 4);
  // Worked case 1.0: frexp gives m=0.5, e2=1, so e16=(1+3)/4=1, shift=3, biased=65 and the
  // mantissa is 0.5*2^53=2^52, i.e. the fraction 1/16 times 16^1. For 2^-6: e2=-5, e16=-1,
  // shift=1.
  int shift = 4 * e16 - e2;
  int biased = e16 + 64;
  // Only the 7-bit exponent can overflow; values too large or too small for 16^-64..16^63 are
  // refused rather than clamped.
  if (biased < 0 || biased > 127) {
    return Err(fmt::format("{} is outside the range of a GDSII real", format_float(v)));
  }
  // m has 53 significant bits, so m * 2^(56 - shift) is a whole number below
  // 2^56 for every shift in 0..3: the conversion is exact.
  auto mantissa = static_cast<uint64_t>(std::ldexp(m, 56 - shift));
  // Bit layout: sign in bit 63, biased exponent in bits 56-62, mantissa in the low 56 bits.
  return sign | (static_cast<uint64_t>(biased) << 56) | mantissa;
}

double from_real8(uint64_t bits) {
  bool negative = (bits >> 63) != 0;
  int biased = static_cast<int>((bits >> 56) & 0x7F);
  uint64_t mantissa = bits & 0x00FF'FFFF'FFFF'FFFFull;
  // The mantissa is read as a fraction of 2^56 scaled by 16^(biased-64), so unnormalised mantissas
  // decode too. Worked case: exponent byte 0x41 with mantissa 2^52 gives 2^52 * 2^(4-56) = 1.0.
  double v = std::ldexp(static_cast<double>(mantissa), 4 * (biased - 64) - 56);
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t be64(const uint8_t* p) {
  return (uint64_t{be32(p)} << 32) | be32(p + 4);
}

// Names the record and its byte offset in the stream, so every read error points at the record
// that caused it.
std::string where(const Record& r) {
  return fmt::format("{} record at byte {}", record_name(r.type), r.offset);
}

// Checks the declared data type before the size, so a record with the wrong type is reported as
// such even when its size is also wrong.
Status<std::string> expect_data(const Record& r, DataType dt, size_t unit) {
  if (r.data_type != dt) {
    return Err(fmt::format("{} has data type {}, expected {}", where(r), static_cast<unsigned>(r.data_type),
                           static_cast<unsigned>(dt)));
  }
  if (r.data.size() % unit != 0) {
    return Err(fmt::format("{} has {} data bytes, not a multiple of {}", where(r), r.data.size(), unit));
  }
  return Unit{};
}

// Used by the single-value readers, which need exactly one value rather than any multiple of the
// unit.
Status<std::string> expect_count(const Record& r, size_t size) {
  if (r.data.size() != size) {
    return Err(fmt::format("{} has {} data bytes, expected {}", where(r), r.data.size(), size));
  }
  return Unit{};
}

}  // namespace

Result<std::optional<Record>, std::string> RecordReader::next() {
  size_t left = bytes_.size() - pos_;
  // Reaching the exact end of the span is the normal way out: an empty optional, not an error.
  if (left == 0) return std::optional<Record>{};
  if (left < 4) return Err(fmt::format("truncated record header at byte {}", pos_));
  const uint8_t* p = bytes_.data() + pos_;
  size_t length = be16(p);
  // The length counts the 4 header bytes, so anything under 4 cannot be a record. An odd length
  // breaks the format's 2-byte alignment.
  if (length < 4 || length % 2 != 0) return Err(fmt::format("invalid record length {} at byte {}", length, pos_));
  if (length > left) {
    return Err(fmt::format("truncated {} record at byte {}: {} bytes announced, {} left",
                           record_name(static_cast<RecordType>(p[2])), pos_, length, left));
  }
  Record r;
  r.type = static_cast<RecordType>(p[2]);
  r.data_type = static_cast<DataType>(p[3]);
  // The data is a view into the reader's bytes, not a copy, so a Record is only valid while that
  // buffer lives.
  r.data = bytes_.subspan(pos_ + 4, length - 4);
  r.offset = pos_;
  // The reader only advances after a record is fully framed, so a failed call leaves pos_ at the
  // bad record.
  pos_ += length;
  return std::optional<Record>{r};
}

Result<std::vector<int16_t>, std::string> read_int16s(const Record& r) {
  if (auto s = expect_data(r, DataType::Int16, 2); !s) return Err(std::move(s).error());
  // An empty Int16 record gives an empty vector here, while read_int16 below refuses it.
  std::vector<int16_t> out(r.data.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(be16(r.data.data() + 2 * i));
  return out;
}

Result<int16_t, std::string> read_int16(const Record& r) {
  if (auto s = expect_data(r, DataType::Int16, 2); !s) return Err(std::move(s).error());
  if (auto s = expect_count(r, 2); !s) return Err(std::move(s).error());
  return static_cast<int16_t>(be16(r.data.data()));
}

Result<int32_t, std::string> read_int32(const Record& r) {
  if (auto s = expect_data(r, DataType::Int32, 4); !s) return Err(std::move(s).error());
  if (auto s = expect_count(r, 4); !s) return Err(std::move(s).error());
  return static_cast<int32_t>(be32(r.data.data()));
}

Result<uint16_t, std::string> read_bit_array(const Record& r) {
  if (auto s = expect_data(r, DataType::BitArray, 2); !s) return Err(std::move(s).error());
  if (auto s = expect_count(r, 2); !s) return Err(std::move(s).error());
  return be16(r.data.data());
}

Result<std::vector<double>, std::string> read_real8s(const Record& r) {
  if (auto s = expect_data(r, DataType::Real8, 8); !s) return Err(std::move(s).error());
  std::vector<double> out(r.data.size() / 8);
  for (size_t i = 0; i < out.size(); ++i) out[i] = from_real8(be64(r.data.data() + 8 * i));
  return out;
}

Result<double, std::string> read_real8(const Record& r) {
  if (auto s = expect_data(r, DataType::Real8, 8); !s) return Err(std::move(s).error());
  if (auto s = expect_count(r, 8); !s) return Err(std::move(s).error());
  return from_real8(be64(r.data.data()));
}

// Appends to `out` instead of replacing it, so consecutive XY records can build one point list;
// each point takes 8 bytes, x then y.
Status<std::string> read_points(const Record& r, std::vector<Vertex>& out) {
  if (auto s = expect_data(r, DataType::Int32, 8); !s) return s;
  size_t n = r.data.size() / 8;
  out.reserve(out.size() + n);
  const uint8_t* p = r.data.data();
  for (size_t i = 0; i < n; ++i, p += 8) {
    out.push_back(Vertex{static_cast<int32_t>(be32(p)), static_cast<int32_t>(be32(p + 4))});
  }
  return Unit{};
}

Result<std::string, std::string> read_string(const Record& r) {
  if (auto s = expect_data(r, DataType::Ascii, 1); !s) return Err(std::move(s).error());
  size_t n = r.data.size();
  while (n > 0 && r.data[n - 1] == 0) --n;
  return std::string(reinterpret_cast<const char*>(r.data.data()), n);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The file is big-endian whatever the host: a plain store on a big-endian
// host, a byte swap before the store on a little-endian one.
static_assert(std::endian::native == std::endian::big || std::endian::native == std::endian::little,
              "mixed-endian hosts are not supported");

uint8_t* store16(uint8_t* p, uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
  return p + 2;
}
uint8_t* store32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
  return p + 4;
}
uint8_t* store64(uint8_t* p, uint64_t v) {
  // High word first, so the 64-bit value lands in big-endian order as a whole.
  return store32(store32(p, static_cast<uint32_t>(v >> 32)), static_cast<uint32_t>(v));
}
uint8_t* store_points(uint8_t* p, std::span<const Vertex> points) {
  // Each coordinate is stored as its 32-bit two's-complement pattern, x before y, matching
  // read_points.
  for (const Vertex& v : points) p = store32(store32(p, static_cast<uint32_t>(v.x)), static_cast<uint32_t>(v.y));
  return p;
}

}  // namespace

RecordWriter::RecordWriter(ByteSink sink, size_t chunk_bytes) : sink_(std::move(sink)) {
  // Sizes the buffer up front so that the first chunk handed to the sink is about `chunk_bytes`.
  reserve(chunk_bytes);
}

void RecordWriter::reserve(size_t size) {
  if (size <= cap_) return;
  auto bigger = std::make_unique_for_overwrite<uint8_t[]>(size);
  // Only the `size_` bytes in use are copied; capacity past them holds nothing worth keeping.
  if (size_ > 0) std::memcpy(bigger.get(), buf_.get(), size_);
  buf_ = std::move(bigger);
  cap_ = size;
}

void RecordWriter::make_room(size_t n) {
  // With a sink, everything buffered goes out first, so the buffer only grows when one request is
  // larger than its whole capacity.
  if (sink_) {
    flush();
    if (n <= cap_) return;
  }
  // Doubling keeps repeated growth at amortised linear cost; the 4096 floor avoids many tiny steps
  // at the start.
  reserve(std::max({2 * cap_, size_ + n, size_t{4096}}));
}

void RecordWriter::flush() {
  if (!sink_ || size_ == 0) return;
  // The span passed to the sink covers only the live bytes, and the buffer is reused for the next
  // chunk after the call.
  sink_(std::span<const uint8_t>(buf_.get(), size_));
  size_ = 0;
}

std::vector<uint8_t> RecordWriter::take() {
  // Returns only the bytes written since the last flush, then drops the buffer, so a writer that
  // is used again starts from zero capacity.
  std::vector<uint8_t> out(buf_.get(), buf_.get() + size_);
  buf_.reset();
  size_ = cap_ = 0;
  return out;
}

Status<std::string> RecordWriter::header(RecordType type, DataType dt, size_t data_size) {
  // The check comes before any room is taken, so a record that is too big writes nothing.
  if (data_size > kMaxRecordData) {
    return Err(fmt::format("{} record needs {} data bytes, more than the {} a record holds", record_name(type),
                           data_size, kMaxRecordData));
  }
  // The stored length includes the 4 header bytes; the type and data-type bytes follow the length.
  uint8_t* p = store16(room(4), static_cast<uint16_t>(data_size + 4));
  p[0] = static_cast<uint8_t>(type);
  p[1] = static_cast<uint8_t>(dt);
  return Unit{};
}

Status<std::string> RecordWriter::write_empty(RecordType type) {
  return header(type, DataType::NoData, 0);
}

Status<std::string> RecordWriter::write_int16s(RecordType type, std::span<const int16_t> values) {
  if (auto s = header(type, DataType::Int16, values.size() * 2); !s) return s;
  uint8_t* p = room(values.size() * 2);
  for (int16_t v : values) p = store16(p, static_cast<uint16_t>(v));
  return Unit{};
}

Status<std::string> RecordWriter::write_int32s(RecordType type, std::span<const int32_t> values) {
  if (auto s = header(type, DataType::Int32, values.size() * 4); !s) return s;
  uint8_t* p = room(values.size() * 4);
  for (int32_t v : values) p = store32(p, static_cast<uint32_t>(v));
  return Unit{};
}

Status<std::string> RecordWriter::write_bit_array(RecordType type, uint16_t bits) {
  if (auto s = header(type, DataType::BitArray, 2); !s) return s;
  store16(room(2), bits);
  return Unit{};
}

Status<std::string> RecordWriter::write_real8s(RecordType type, std::span<const double> values) {
  // Encode first so that a value the format cannot hold leaves no partial
  // record behind.
  std::vector<uint64_t> encoded;
  encoded.reserve(values.size());
  for (double v : values) {
    auto r = to_real8(v);
    if (!r) return Err(fmt::format("{} value {}", record_name(type), r.error()));
    encoded.push_back(r.value());
  }
  if (auto s = header(type, DataType::Real8, values.size() * 8); !s) return s;
  uint8_t* p = room(encoded.size() * 8);
  for (uint64_t bits : encoded) p = store64(p, bits);
  return Unit{};
}

Status<std::string> RecordWriter::write_string(RecordType type, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return Err(fmt::format("{} {} contains a NUL character", record_name(type), quoted(text)));
  }
  // Record lengths must be even, so odd text gets one trailing NUL: "ABC" takes 4 data bytes, "AB"
  // takes 2.
  size_t padded = text.size() + (text.size() % 2);
  if (auto s = header(type, DataType::Ascii, padded); !s) return s;
  uint8_t* p = room(padded);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  if (padded != text.size()) p[text.size()] = 0;
  return Unit{};
}

Status<std::string> RecordWriter::write_points(RecordType type, std::span<const Vertex> points) {
  if (auto s = header(type, DataType::Int32, points.size() * 8); !s) return s;
  store_points(room(points.size() * 8), points);
  return Unit{};
}

// `datatype_record` names the record that carries the second number (DATATYPE, or BOXTYPE for a
// box), so one routine writes both kinds.
void RecordWriter::write_plain_shape(RecordType kind, RecordType datatype_record, int16_t layer, int16_t datatype,
                                     std::span<const Vertex> points) {
  const size_t xy_bytes = 4 + 8 * points.size();
  // All five records are written into one reserved block. Worked case: a 5-point boundary has
  // xy_bytes 44, so 4+6+6+44+4 = 64 bytes.
  uint8_t* p = room(4 + 6 + 6 + xy_bytes + 4);
  auto head = [&](RecordType type, DataType dt, size_t size) {
    p = store16(p, static_cast<uint16_t>(size));
    *p++ = static_cast<uint8_t>(type);
    *p++ = static_cast<uint8_t>(dt);
  };
  // Here `size` is the full record length, header included, unlike header()'s data size.
  head(kind, DataType::NoData, 4);
  head(RecordType::LAYER, DataType::Int16, 6);
  p = store16(p, static_cast<uint16_t>(layer));
  head(datatype_record, DataType::Int16, 6);
  p = store16(p, static_cast<uint16_t>(datatype));
  head(RecordType::XY, DataType::Int32, xy_bytes);
  p = store_points(p, points);
  head(RecordType::ENDEL, DataType::NoData, 4);
}

}  // namespace vemra::gds
