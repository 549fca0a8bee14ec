// A deliberately separate, minimal GDSII record encoder and walker for tests,
// so that the stream code under test is checked against something it does
// not share code with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace vemra::gds_test {

// One record as walk splits it out: the two header bytes after the length, then the payload with
// the 4-byte header removed.
struct RawRecord {
  uint8_t type = 0;
  uint8_t data_type = 0;
  std::vector<uint8_t> data;
};

// Builds a stream by appending records to out. Each builder returns *this, so calls chain in
// stream order.
class Bytes {
 public:
  Bytes& rec(uint8_t type, uint8_t data_type, const std::vector<uint8_t>& data) {
    // The length counts the 4 header bytes and is stored as two big-endian bytes: a 2-byte payload
    // gives 6, written as 0x00 0x06.
    size_t len = data.size() + 4;
    out.push_back(static_cast<uint8_t>(len >> 8));
    out.push_back(static_cast<uint8_t>(len));
    out.push_back(type);
    out.push_back(data_type);
    out.insert(out.end(), data.begin(), data.end());
    return *this;
  }
  Bytes& none(uint8_t type) { return rec(type, 0, {}); }
  // Writes data type 2, each value as two big-endian bytes, so -1 becomes FF FF.
  Bytes& i16(uint8_t type, std::initializer_list<int> values) {
    std::vector<uint8_t> d;
    for (int v : values) {
      d.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
      d.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return rec(type, 2, d);
  }
  Bytes& i32(uint8_t type, std::initializer_list<long long> values) {
    std::vector<int32_t> narrowed;
    for (long long v : values) narrowed.push_back(static_cast<int32_t>(v));  // wraps, as the bytes do
    return i32(type, narrowed);
  }
  // Writes data type 3, each value as four big-endian bytes of its two's-complement pattern.
  Bytes& i32(uint8_t type, const std::vector<int32_t>& values) {
    std::vector<uint8_t> d;
    for (int32_t v : values) {
      auto u = static_cast<uint32_t>(v);
      for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(u >> s));
    }
    return rec(type, 3, d);
  }
  // Writes data type 1 with a single 16-bit word.
  Bytes& bits(uint8_t type, uint16_t v) {
    return rec(type, 1, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  // Takes raw 64-bit patterns, such as the R8_ constants below, and writes them unchanged as data
  // type 5.
  Bytes& r8(uint8_t type, std::initializer_list<uint64_t> raw) {
    std::vector<uint8_t> d;
    for (uint64_t v : raw) {
      for (int s = 56; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
    }
    return rec(type, 5, d);
  }
  Bytes& str(uint8_t type, const std::string& s) {
    std::vector<uint8_t> d(s.begin(), s.end());
    // Odd-length strings get a trailing NUL so the payload stays even: "L" becomes 'L', 0 in a
    // record of length 6.
    if (d.size() % 2) d.push_back(0);
    return rec(type, 6, d);
  }
  std::vector<uint8_t> out;
};

// Splits a stream into records; stops at the first malformed header.
inline std::vector<RawRecord> walk(std::span<const uint8_t> bytes) {
  std::vector<RawRecord> recs;
  size_t pos = 0;
  // A record needs a whole 4-byte header; any shorter tail is dropped.
  while (pos + 4 <= bytes.size()) {
    size_t len = (size_t{bytes[pos]} << 8) | bytes[pos + 1];
    // A length under 4 cannot cover its own header, and a length of 0 would never advance pos. A
    // record running past the end also ends the walk.
    if (len < 4 || pos + len > bytes.size()) break;
    RawRecord r;
    r.type = bytes[pos + 2];
    r.data_type = bytes[pos + 3];
    r.data.assign(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos + len));
    recs.push_back(std::move(r));
    pos += len;
  }
  return recs;
}

// i counts values, not bytes; the caller must make sure data holds at least i+1 of them.
inline int16_t i16_at(const RawRecord& r, size_t i) {
  // Casting to int16_t restores the sign: FF FE reads as -2.
  return static_cast<int16_t>((r.data[2 * i] << 8) | r.data[2 * i + 1]);
}
inline int32_t i32_at(const RawRecord& r, size_t i) {
  uint32_t u = 0;
  for (size_t k = 0; k < 4; ++k) u = (u << 8) | r.data[4 * i + k];
  return static_cast<int32_t>(u);
}
// Returns the raw bit pattern, to be compared against constants such as R8_ONE.
inline uint64_t r8_at(const RawRecord& r, size_t i) {
  uint64_t u = 0;
  for (size_t k = 0; k < 8; ++k) u = (u << 8) | r.data[8 * i + k];
  return u;
}

// Record type codes, spelled out independently of the code under test.
inline constexpr uint8_t HEADER = 0x00, BGNLIB = 0x01, LIBNAME = 0x02, UNITS = 0x03, ENDLIB = 0x04, BGNSTR = 0x05,
                         STRNAME = 0x06, ENDSTR = 0x07, BOUNDARY = 0x08, PATH = 0x09, SREF = 0x0A, AREF = 0x0B,
                         TEXT = 0x0C, LAYER = 0x0D, DATATYPE = 0x0E, WIDTH = 0x0F, XY = 0x10, ENDEL = 0x11,
                         SNAME = 0x12, COLROW = 0x13, NODE = 0x15, TEXTTYPE = 0x16, STRING = 0x19, STRANS = 0x1A,
                         MAG = 0x1B, ANGLE = 0x1C, PATHTYPE = 0x21, ELFLAGS = 0x26, NODETYPE = 0x2A, PROPATTR = 0x2B,
                         PROPVALUE = 0x2C, BOX = 0x2D, BOXTYPE = 0x2E, BGNEXTN = 0x30, ENDEXTN = 0x31,
                         GENERATIONS = 0x22;

// 1.0, 0.001, 1e-9 and 90.0 as excess-64 reals.
inline constexpr uint64_t R8_ONE = 0x4110000000000000ull, R8_1EM3 = 0x3E4189374BC6A7F0ull,
                          R8_1EM9 = 0x3944B82FA09B5A54ull, R8_90 = 0x425A000000000000ull;

}  // namespace vemra::gds_test
