/*
 * Checks the GDSII stream layer that sits below the library conversion. It covers the real8
 * encoder and decoder, and the RecordReader that splits bytes into typed records. It covers the
 * read_* helpers that check a record's data type and payload size, and the RecordWriter, both in
 * memory and streaming to a sink in chunks. Input is built with the gds_test Bytes builder and
 * output is split back into raw records with walk, so results are checked as bytes rather than
 * through this module's own reader.
 */
#include "io/gds_stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "io/gds_test_bytes.hpp"

namespace vemra::gds {
namespace {

namespace t = gds_test;

// Each value is a GDSII eight-byte real: a sign bit, a seven-bit exponent of 16 biased by 64, and
// a 56-bit fraction whose first hex digit is non-zero. For 1.0 that is exponent byte 0x41 (16^1)
// times the fraction 0x10… (1/16). The loop also decodes each pattern, so every listed pattern
// must give back exactly the double it came from.
TEST(GdsReal8, known_values_encode_to_their_normalised_bytes) {
  // Expected bit patterns come from exact rational arithmetic, not from this code.
  const std::pair<double, uint64_t> cases[] = {
      {0.0, 0x0000000000000000ull},  {1.0, 0x4110000000000000ull},   {-1.0, 0xC110000000000000ull},
      {0.5, 0x4080000000000000ull},  {0.001, 0x3E4189374BC6A7F0ull}, {1e-9, 0x3944B82FA09B5A54ull},
      {1e-6, 0x3C10C6F7A0B5ED8Dull}, {5e-10, 0x39225C17D04DAD2Aull}, {0.0005, 0x3E20C49BA5E353F8ull},
      {90.0, 0x425A000000000000ull}, {270.0, 0x4310E00000000000ull}, {1e-10, 0x386DF37F675EF6ECull},
  };
  for (auto [value, bits] : cases) {
    auto r = to_real8(value);
    ASSERT_TRUE(r.ok()) << value;
    EXPECT_EQ(r.value(), bits) << value;
    EXPECT_EQ(from_real8(bits), value) << value;
  }
}

// Draws 20000 doubles with exponents from -250 to 249 (the cast truncates toward zero) and
// alternating signs, all inside the real8 range. The fixed seed 7 makes any failure repeat. The
// 56-bit fraction has room for a 53-bit double mantissa plus the up to 3 bits lost to the base-16
// shift, so every value must come back bit for bit.
TEST(GdsReal8, every_double_in_range_survives_a_round_trip_exactly) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-250.0, 250.0);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  for (int i = 0; i < 20000; ++i) {
    double v = std::ldexp(mantissa(rng), static_cast<int>(exponent(rng)));
    if (i % 2) v = -v;
    auto r = to_real8(v);
    ASSERT_TRUE(r.ok()) << v;
    ASSERT_EQ(from_real8(r.value()), v);
    // Normalised: the top hex digit of the mantissa is never zero.
    ASSERT_NE((r.value() >> 52) & 0xF, 0u) << v;
  }
}

// Infinities, NaN, magnitudes at or above 16^63, magnitudes below 16^-65 and the smallest denormal
// have no real8 form, so each must be refused.
TEST(GdsReal8, values_the_format_cannot_hold_are_refused) {
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), 1e80, -1e80, 1e-80, 5e-324}) {
    EXPECT_FALSE(to_real8(v).ok()) << v;
  }
  // The extremes that still fit.
  EXPECT_TRUE(to_real8(std::ldexp(1.0, 251)).ok());
  EXPECT_TRUE(to_real8(std::ldexp(1.0, -260)).ok());
}

// The second pattern has exponent 16^0 and fraction 1 - 2^-56, which lies closer to 1.0 than to
// the double just below it, 1 - 2^-53.
TEST(GdsReal8, unnormalised_input_is_read_by_value) {
  // Mantissa 0x01000000000000 = 1/256 of the fraction, times 16^1.
  EXPECT_EQ(from_real8(0x4101000000000000ull), 0.0625);
  // 56 significant bits round to the nearest double.
  EXPECT_EQ(from_real8(0x40FFFFFFFFFFFFFFull), 1.0);
}

// A record starts with a two-byte big-endian length that counts itself, then a type byte and a
// data-type byte. HEADER with one int16 is 4 + 2 = 6 bytes long, so LIBNAME begins at offset 6.
// Once the bytes are used up, next() returns an empty optional rather than an error.
TEST(GdsRecordReader, reads_records_in_order_and_ends_cleanly) {
  t::Bytes b;
  b.i16(t::HEADER, {600}).str(t::LIBNAME, "abc").none(t::ENDLIB);
  RecordReader reader(b.out);
  auto r1 = reader.next();
  ASSERT_TRUE(r1.ok() && r1.value().has_value());
  EXPECT_EQ(r1.value()->type, RecordType::HEADER);
  EXPECT_EQ(read_int16(*r1.value()).value(), 600);
  auto r2 = reader.next().value();
  EXPECT_EQ(read_string(*r2).value(), "abc");
  EXPECT_EQ(r2->offset, 6u);
  EXPECT_EQ(reader.next().value()->type, RecordType::ENDLIB);
  auto end = reader.next();
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end.value().has_value());
}

// The length must be even and at least 4, the header size. A length reaching past the input and
// fewer than four header bytes are reported as separate errors, each naming the offset where the
// record starts.
TEST(GdsRecordReader, malformed_lengths_and_truncation_are_errors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"length_below_header", {0x00, 0x02, 0x00, 0x02}, "invalid record length 2 at byte 0"},
      {"zero_length", {0x00, 0x00, 0x00, 0x00}, "invalid record length 0 at byte 0"},
      {"odd_length", {0x00, 0x05, 0x00, 0x02, 0x00}, "invalid record length 5 at byte 0"},
      {"record_past_end",
       {0x00, 0x08, 0x10, 0x03, 0x00, 0x00},
       "truncated XY record at byte 0: 8 bytes announced, 6 left"},
      {"header_cut", {0x00, 0x06, 0x00}, "truncated record header at byte 0"},
  };
  for (const Case& c : cases) {
    RecordReader reader(c.bytes);
    auto r = reader.next();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
  }
}

// The builder writes records back to back, so the offsets in the messages follow from the sizes.
// The two-value LAYER takes 4 + 4 = 8 bytes, so the int32 LAYER starts at 8 and XY at 16. XY needs
// whole eight-byte x,y pairs, UNITS whole eight-byte reals and STRANS at least one two-byte word.
TEST(GdsRecordDecoding, payload_size_and_type_are_checked) {
  t::Bytes b;
  b.i16(t::LAYER, {1, 2})                 // two values where one belongs
      .i32(t::LAYER, {1})                 // wrong data type
      .rec(t::XY, 3, {0, 0, 0, 1, 0, 0})  // half a point
      .rec(t::UNITS, 5, {0, 0, 0, 0})     // half a real
      .rec(t::STRANS, 1, {});             // empty bit array
  RecordReader reader(b.out);
  auto layer2 = *reader.next().value();
  EXPECT_EQ(read_int16(layer2).error(), "LAYER record at byte 0 has 4 data bytes, expected 2");
  auto layer32 = *reader.next().value();
  EXPECT_EQ(read_int16(layer32).error(), "LAYER record at byte 8 has data type 3, expected 2");
  auto xy = *reader.next().value();
  std::vector<Vertex> pts;
  EXPECT_EQ(read_points(xy, pts).error(), "XY record at byte 16 has 6 data bytes, not a multiple of 8");
  auto units = *reader.next().value();
  EXPECT_FALSE(read_real8s(units).ok());
  auto strans = *reader.next().value();
  EXPECT_FALSE(read_bit_array(strans).ok());
}

// Payloads must have even length: "ab" stays two bytes, "abc" gains one NUL to reach four, and the
// empty string gives an empty payload. Every string record carries data type 6.
TEST(GdsRecordWriter, strings_are_padded_with_one_nul_to_even_length) {
  RecordWriter w;
  ASSERT_TRUE(w.write_string(RecordType::STRNAME, "ab").ok());
  ASSERT_TRUE(w.write_string(RecordType::STRNAME, "abc").ok());
  ASSERT_TRUE(w.write_string(RecordType::STRNAME, "").ok());
  auto recs = t::walk(w.bytes());
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].data, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(recs[1].data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_TRUE(recs[2].data.empty());
  for (const auto& r : recs) EXPECT_EQ(r.data_type, 6);
  // And they read back without the padding.
  RecordReader reader(w.bytes());
  // Skips the "ab" record, then reads "abc" back without its pad byte.
  ASSERT_TRUE(reader.next().ok());
  EXPECT_EQ(read_string(*reader.next().value()).value(), "abc");
}

// A refused call leaves the buffer untouched, which the empty bytes() check after all four proves.
// An embedded NUL could not be told from padding. The UNITS record fails on its second value even
// though 0.001 converts, yet nothing of it is written.
TEST(GdsRecordWriter, refuses_what_a_record_cannot_hold_and_writes_nothing_then) {
  RecordWriter w;
  EXPECT_FALSE(w.write_string(RecordType::STRNAME, std::string("a\0b", 3)).ok());
  EXPECT_FALSE(w.write_string(RecordType::STRNAME, std::string(kMaxRecordData + 1, 'x')).ok());
  // Eight bytes per point, so this is one point more than a record's payload holds.
  std::vector<Vertex> many(kMaxRecordData / 8 + 1);
  EXPECT_FALSE(w.write_points(RecordType::XY, many).ok());
  const double bad[2] = {0.001, std::numeric_limits<double>::infinity()};
  auto units = w.write_real8s(RecordType::UNITS, bad);
  ASSERT_FALSE(units.ok());
  EXPECT_EQ(units.error(), "UNITS value inf cannot be written as a GDSII real");
  EXPECT_TRUE(w.bytes().empty());
  // The largest payloads that fit are accepted.
  EXPECT_TRUE(w.write_string(RecordType::STRNAME, std::string(kMaxRecordData, 'x')).ok());
  many.pop_back();
  EXPECT_TRUE(w.write_points(RecordType::XY, many).ok());
  auto recs = t::walk(w.bytes());
  ASSERT_EQ(recs.size(), 2u);
  // kMaxRecordData / 8 points of eight bytes each; the integer division drops any remainder of the
  // limit.
  EXPECT_EQ(recs[1].data.size(), kMaxRecordData / 8 * 8);
}

TEST(GdsRecordWriter, a_streaming_writer_hands_on_the_bytes_an_in_memory_one_keeps) {
  // Records smaller than, equal to and much larger than the chunk, so that
  // every way of making room is taken.
  auto write_all = [](RecordWriter& w) {
    // kMaxXyPoints points make the BOX record far larger than the small chunk sizes. It is written
    // for k = 0, 7, …, 49, eight times in all.
    std::vector<Vertex> long_ring(kMaxXyPoints);
    for (size_t i = 0; i < long_ring.size(); ++i) long_ring[i] = {static_cast<int32_t>(i), -static_cast<int32_t>(i)};
    for (int k = 0; k < 50; ++k) {
      const int16_t dates[12] = {2024, 1, 2, 3, 4, static_cast<int16_t>(k)};
      ASSERT_TRUE(w.write_int16s(RecordType::BGNSTR, dates).ok());
      ASSERT_TRUE(w.write_string(RecordType::STRNAME, std::string(static_cast<size_t>(k), 'n')).ok());
      const Vertex box[5] = {{0, 0}, {k, 0}, {k, k}, {0, k}, {0, 0}};
      // The output of write_plain_shape is checked only through the byte comparison below.
      w.write_plain_shape(RecordType::BOUNDARY, RecordType::DATATYPE, static_cast<int16_t>(k), 0, box);
      if (k % 7 == 0) {
        w.write_plain_shape(RecordType::BOX, RecordType::BOXTYPE, 1, 2, long_ring);
        const double units[2] = {0.001, 1e-9};
        ASSERT_TRUE(w.write_real8s(RecordType::UNITS, units).ok());
      }
      ASSERT_TRUE(w.write_empty(RecordType::ENDSTR).ok());
    }
  };
  RecordWriter whole;
  write_all(whole);
  const std::vector<uint8_t> expected = whole.take();
  // Eight long rings of at least 8 * kMaxXyPoints bytes each put the stream above this bound, so
  // the big records make up most of it.
  ASSERT_GT(expected.size(), 4 * 8 * kMaxXyPoints);

  // Chunks of 1 and 6 bytes split even record headers. 1 << 20 is larger than any single record,
  // whose length fits in 16 bits.
  for (size_t chunk : {size_t{1}, size_t{6}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
    std::vector<uint8_t> got;
    size_t calls = 0;
    // The sink appends each chunk in order and counts calls; the writer must never pass it an
    // empty span.
    RecordWriter w(
        [&](std::span<const uint8_t> bytes) {
          EXPECT_FALSE(bytes.empty());
          got.insert(got.end(), bytes.begin(), bytes.end());
          ++calls;
        },
        chunk);
    write_all(w);
    // flush hands over the last partial chunk, and afterwards the writer holds no bytes.
    w.flush();
    EXPECT_TRUE(w.bytes().empty()) << chunk;
    EXPECT_EQ(got, expected) << "chunk " << chunk;
    // Memory stays at about a chunk: the stream is not held until the end.
    if (chunk < expected.size() / 4) {
      EXPECT_GT(calls, 3u) << chunk;
    }
  }
}

// In big-endian two's complement, -1 is FF FF, 258 is 01 02 and -2 is FF FF FF FE. kStransReflect
// sets the top bit of the two-byte STRANS word, and a bit array has data type 1.
TEST(GdsRecordWriter, integers_are_big_endian_twos_complement) {
  RecordWriter w;
  const int16_t layers[] = {-1, 258};
  const int32_t coords[] = {-2, 0x01020304};
  ASSERT_TRUE(w.write_int16s(RecordType::LAYER, layers).ok());
  ASSERT_TRUE(w.write_int32s(RecordType::WIDTH, coords).ok());
  ASSERT_TRUE(w.write_bit_array(RecordType::STRANS, kStransReflect).ok());
  auto recs = t::walk(w.bytes());
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].data, (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x02}));
  EXPECT_EQ(recs[1].data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}));
  EXPECT_EQ(recs[2].data, (std::vector<uint8_t>{0x80, 0x00}));
  EXPECT_EQ(recs[2].data_type, 1);
}

}  // namespace
}  // namespace vemra::gds
