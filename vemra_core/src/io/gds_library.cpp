/*
 * Reads and writes GDSII stream bytes through the LibraryVisitor interface, so a loaded file, a
 * LibraryRecord and an encoder all meet the same sequence of calls: library once, then
 * begin_structure, each element and end_structure per structure. load_library walks the records
 * with Loader, which checks the library records, announces the header once and hands each element
 * on as a view into its own reused buffers. Inside loading and encoding, a failed step throws the
 * private Failure, which load_library and LibraryEncoder::guarded turn back into an error string.
 * save_library replays a record twice through visit_record: first into EncodedSize to count the
 * bytes, then into a LibraryEncoder whose buffer is reserved to that count. RecordCollector is the
 * visitor that rebuilds a LibraryRecord from the calls.
 */
#include "io/gds_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>

namespace vemra::gds {

// The current time as UTC fields, through POSIX gmtime_r; tm_year counts from 1900 and tm_mon from
// 0, hence the +1900 and +1 below.
Timestamp now_utc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return Timestamp{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
                   static_cast<int16_t>(tm.tm_mday),        static_cast<int16_t>(tm.tm_hour),
                   static_cast<int16_t>(tm.tm_min),         static_cast<int16_t>(tm.tm_sec)};
}

namespace {

// Loading and saving read much more plainly when a failed step leaves the
// whole operation; this private exception carries the message out to
// load_library and save_library, the only places that catch it.
struct Failure {
  std::string message;
};

// Unwraps a Result or throws Failure with its message, so steps read in a straight line; only
// usable where a caller catches Failure.
template <class T>
T get(Result<T, std::string> r) {
  if (!r.ok()) throw Failure{std::move(r).error()};
  return std::move(r).value();
}

[[noreturn]] void fail(std::string message) {
  throw Failure{std::move(message)};
}

// The record's name from record_name and its byte offset, for failure messages.
std::string at(const Record& r) {
  return fmt::format("{} at byte {}", record_name(r.type), r.offset);
}

// The seven kinds that open an element, which then runs until its ENDEL.
bool starts_element(RecordType t) {
  switch (t) {
    case RecordType::BOUNDARY:
    case RecordType::PATH:
    case RecordType::SREF:
    case RecordType::AREF:
    case RecordType::TEXT:
    case RecordType::NODE:
    case RecordType::BOX:
      return true;
    default:
      return false;
  }
}

// Records that give the stream its shape; meeting one where it does not
// belong means a missing end record, not something to skip.
bool is_structural(RecordType t) {
  // Element openers plus the library and structure frame records and ENDEL.
  return starts_element(t) || t == RecordType::HEADER || t == RecordType::BGNLIB || t == RecordType::ENDLIB ||
         t == RecordType::BGNSTR || t == RecordType::ENDSTR || t == RecordType::ENDEL;
}

// Big-endian unsigned 32 bits; the caller makes sure four bytes are readable.
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Walking the records is a chain of reads, each at a position that the one
// before gives, so the processor cannot run ahead to the memory it will need
// next; asking for it a few elements early keeps the walk from waiting on
// every new cache line. A hint only: reading past the end is not an error.
inline void prefetch_ahead(const uint8_t* p) {
  // Through an integer: the address may lie past the end of the buffer.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 1024));
}

// A BOUNDARY as nearly every file writes it: LAYER, DATATYPE, one XY record
// and ENDEL, each well-formed, nothing else. Recognising the whole element
// at once spares walking its records one after the other, each position
// waiting for the length read at the one before.
struct PlainBoundary {
  int16_t layer = 0;
  int16_t datatype = 0;
  const uint8_t* xy = nullptr;  // big-endian coordinate pairs
  // Coordinate pairs in the single XY record: (XY length - 4) / 8.
  size_t points = 0;
  size_t length = 0;  // bytes from the LAYER record through ENDEL
};

// `rest` starts just after the BOUNDARY record.
bool plain_boundary(std::span<const uint8_t> rest, PlainBoundary& out) {
  const uint8_t* p = rest.data();
  // Enough bytes for every fixed header read below; anything shorter falls back to the
  // record-by-record path.
  if (rest.size() < 16 + 4 + 4) return false;
  // The LAYER and DATATYPE headers and the XY record's type and data-type bytes must match
  // exactly; any other arrangement (BOXTYPE, extra records, properties) is left to read_element.
  if (be32(p) != 0x00060D02 || be32(p + 6) != 0x00060E02 || p[14] != 0x10 || p[15] != 0x03) return false;
  const size_t xy_length = (size_t{p[12]} << 8) | p[13];
  // The XY length must cover its 4-byte header and whole 8-byte pairs: 44 is five points, 46 is
  // refused.
  if (xy_length < 4 || (xy_length - 4) % 8 != 0) return false;
  // 12 bytes of LAYER and DATATYPE, the XY record, then a 4-byte ENDEL: an XY length of 44 gives
  // 60.
  const size_t length = 12 + xy_length + 4;
  // The whole element must fit, and the record right after the points must be the fixed ENDEL
  // header.
  if (length > rest.size() || be32(p + 12 + xy_length) != 0x00041100) return false;
  // The LAYER value sits at offset 4, after its 4-byte header; the DATATYPE value at offset 10.
  out.layer = static_cast<int16_t>((p[4] << 8) | p[5]);
  out.datatype = static_cast<int16_t>((p[10] << 8) | p[11]);
  out.xy = p + 16;
  out.points = (xy_length - 4) / 8;
  out.length = length;
  return true;
}

// Drives one pass over the stream: run handles the library level, read_structure one structure,
// and read_element or the plain-boundary path one element. Every failure throws, so the visitor
// may already hold part of a library when loading fails.
class Loader {
 public:
  // bytes_ and reader_ cover the same stream: the reader moves record by record, while bytes_
  // serves the look-ahead of sizes_ahead and plain_boundary. The visitor must outlive the loader.
  Loader(std::span<const uint8_t> bytes, LibraryVisitor& visitor) : bytes_(bytes), reader_(bytes), visitor_(visitor) {}

  void run() {
    // The first record must be HEADER; its int16 becomes the library version.
    Record first = next("HEADER");
    if (first.type != RecordType::HEADER) fail("not a GDSII stream: the first record is not HEADER");
    LibraryRecord lib;
    lib.version = get(read_int16(first));
    bool have_bgnlib = false;
    bool have_name = false;
    bool have_units = false;
    bool announced = false;
    // Library records may come in any order until the first BGNSTR, or ENDLIB for a library
    // without structures.
    for (;;) {
      Record r = next("ENDLIB");
      switch (r.type) {
        case RecordType::BGNLIB: {
          read_dates(r, lib.modified, lib.accessed);
          have_bgnlib = true;
          break;
        }
        case RecordType::LIBNAME:
          lib.name = get(read_string(r));
          have_name = true;
          break;
        case RecordType::UNITS: {
          std::vector<double> u = get(read_real8s(r));
          if (u.size() != 2) fail(fmt::format("{} holds {} values, expected 2", at(r), u.size()));
          lib.user_unit = u[0];
          lib.meter_unit = u[1];
          have_units = true;
          break;
        }
        // The header goes to the visitor once, at the first BGNSTR or at ENDLIB, so it always
        // comes before any structure; BGNLIB, LIBNAME and UNITS must all have appeared by then.
        case RecordType::BGNSTR:
        case RecordType::ENDLIB: {
          if (!have_bgnlib) fail("missing BGNLIB record");
          if (!have_name) fail("missing LIBNAME record");
          if (!have_units) fail("missing UNITS record");
          if (!announced) {
            visitor_.library(lib);
            announced = true;
          }
          if (r.type == RecordType::ENDLIB) return;
          read_structure(r);
          break;
        }
        default:
          // A frame record out of place, such as ENDSTR at library level, means a missing end
          // record and stops the load.
          if (is_structural(r.type)) fail(fmt::format("unexpected {}", at(r)));
          break;  // REFLIBS, FONTS, GENERATIONS, FORMAT, ... carry nothing we use
      }
    }
  }

 private:
  // The reader's unchecked fast path first, then its checked read; running out of bytes fails with
  // the offset and what was awaited, e.g. "(expected ENDEL)".
  Record next(const char* awaiting) {
    if (Record fast; reader_.try_next(fast)) return fast;
    std::optional<Record> r = get(reader_.next());
    if (!r) fail(fmt::format("unexpected end of file at byte {} (expected {})", reader_.offset(), awaiting));
    return *r;
  }

  // The sizes of the structure whose records start here, from the record
  // headers and the LAYER, DATATYPE and BOXTYPE values alone. Only a hint
  // for sizing lists: the real pass still checks every record, and a
  // malformed one simply ends the count.
  StructureSizes sizes_ahead() const {
    StructureSizes sizes;
    // Maps the packed key to its entry, so a layer seen again in a later run adds to the same
    // count.
    std::unordered_map<uint32_t, size_t> slot;  // (layer, datatype) -> index in sizes.layers
    // Wider than any (layer, datatype) key, so that "no layer yet" cannot
    // equal the key of layer 65535, datatype 65535.
    uint64_t last_key = UINT64_MAX;
    size_t last_slot = 0;
    // Remembers the last key, so a run of shapes on one layer, as files usually write them, needs
    // one map lookup rather than one per shape.
    auto count_shape = [&](uint32_t layer, uint32_t datatype) {
      // Layer in the high 16 bits, datatype in the low: layer 5, datatype 2 gives 0x50002.
      const uint32_t key = (layer << 16) | datatype;
      if (key != last_key) {
        auto [it, added] = slot.try_emplace(key, sizes.layers.size());
        if (added) sizes.layers.push_back(LayerCount{static_cast<int16_t>(layer), static_cast<int16_t>(datatype), 0});
        last_key = key;
        last_slot = it->second;
      }
      ++sizes.layers[last_slot].shapes;
    };
    // A shape counts only when its element carried what the decoder needs
    // (LAYER, a datatype and enough points), so that the count, and the
    // memory sized from it, is bounded by what the bytes can hold as valid
    // elements: empty "BOX ENDEL" pairs count for nothing.
    RecordType kind = RecordType::ENDEL;
    uint32_t layer = 0, datatype = 0;
    bool have_layer = false, have_datatype = false;
    size_t points = 0;
    // Starts where the reader stands, just after STRNAME, and never moves it: the real pass reads
    // these records again.
    size_t pos = reader_.offset();
    const uint8_t* data = bytes_.data();
    while (bytes_.size() - pos >= 4) {
      const uint8_t* p = data + pos;
      const size_t length = (size_t{p[0]} << 8) | p[1];
      const auto type = static_cast<RecordType>(p[2]);
      // A length below 4, odd or running past the end ends the count; the real pass reports it.
      if (length < 4 || length % 2 != 0 || length > bytes_.size() - pos) break;
      // Stops at the end of this structure or at a record that would begin another.
      if (type == RecordType::ENDSTR || type == RecordType::BGNSTR || type == RecordType::ENDLIB) break;
      pos += length;
      if (starts_element(type)) {
        ++sizes.elements;
        prefetch_ahead(p);
        PlainBoundary b;
        // A plain boundary is counted and skipped whole; one with fewer than 3 points is not
        // counted, as the builder drops it.
        if (type == RecordType::BOUNDARY && plain_boundary(bytes_.subspan(pos), b)) {
          if (b.points >= 3) count_shape(static_cast<uint16_t>(b.layer), static_cast<uint16_t>(b.datatype));
          pos += b.length;
          continue;
        }
        // A general element resets the per-element state that its own records fill in.
        kind = type;
        layer = datatype = 0;
        have_layer = have_datatype = false;
        points = 0;
        continue;
      }
      // The payload's first 16-bit value, or 0 when the record has none.
      const uint32_t first16 = length >= 6 ? (uint32_t{p[4]} << 8) | p[5] : 0;
      switch (type) {
        case RecordType::LAYER:
          layer = first16;
          have_layer = length >= 6;
          break;
        case RecordType::DATATYPE:
          // A BOX takes its datatype from BOXTYPE, as checked does, so its DATATYPE is ignored
          // here.
          if (kind != RecordType::BOX) {
            datatype = first16;
            have_datatype = length >= 6;
          }
          break;
        case RecordType::BOXTYPE:
          if (kind == RecordType::BOX) {
            datatype = first16;
            have_datatype = length >= 6;
          }
          break;
        case RecordType::XY:
          // Consecutive XY records add up, as append_points joins them.
          points += (length - 4) / 8;
          break;
        case RecordType::ENDEL: {
          // A boundary needs 3 points, a path or box one; an SREF is counted as an element but not
          // as a shape.
          const size_t least = kind == RecordType::BOUNDARY ? 3 : 1;
          const bool shape = (kind == RecordType::PATH || kind == RecordType::BOX || kind == RecordType::BOUNDARY) &&
                             have_layer && have_datatype && points >= least;
          // Resetting the kind keeps a stray second ENDEL from counting the same shape again.
          kind = RecordType::ENDEL;
          if (shape) count_shape(layer, datatype);
          break;
        }
        default:
          break;
      }
    }
    return sizes;
  }

  // read_int16 without the result wrapping for the well-formed case; the
  // others go through it for its message.
  static int16_t int16_of(const Record& r) {
    // The well-formed case decoded directly; anything else goes through read_int16, which yields
    // either the value or its error message.
    if (r.data_type == DataType::Int16 && r.data.size() == 2) {
      return static_cast<int16_t>((r.data[0] << 8) | r.data[1]);
    }
    return get(read_int16(r));
  }

  // read_points, likewise.
  static void append_points(const Record& r, std::vector<Vertex>& xy) {
    // Int32 records of whole 8-byte pairs are decoded inline; anything else goes through
    // read_points, which appends or fails with its own message.
    if (r.data_type != DataType::Int32 || r.data.size() % 8 != 0) return check_points(r, xy);
    const size_t n = r.data.size() / 8;
    const size_t at = xy.size();
    // Appends after the points of earlier XY records of the same element.
    xy.resize(at + n);
    const uint8_t* p = r.data.data();
    for (size_t i = 0; i < n; ++i, p += 8) xy[at + i] = Vertex{be32s(p), be32s(p + 4)};
  }

  static void check_points(const Record& r, std::vector<Vertex>& xy) {
    if (auto s = read_points(r, xy); !s) fail(std::move(s).error());
  }

  // The same bytes read as two's complement, so coordinates may be negative.
  static int32_t be32s(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
  }

  // Twelve int16 fields: modified, then accessed, each year, month, day, hour, minute, second.
  static void read_dates(const Record& r, Timestamp& modified, Timestamp& accessed) {
    std::vector<int16_t> d = get(read_int16s(r));
    if (d.size() != 12) fail(fmt::format("{} holds {} date fields, expected 12", at(r), d.size()));
    modified = Timestamp{d[0], d[1], d[2], d[3], d[4], d[5]};
    accessed = Timestamp{d[6], d[7], d[8], d[9], d[10], d[11]};
  }

  void read_structure(const Record& bgnstr) {
    Timestamp modified, accessed;
    read_dates(bgnstr, modified, accessed);
    bool have_name = false;
    for (;;) {
      Record r = next("ENDSTR");
      // STRNAME opens the structure for the visitor, with a size hint counted from the records
      // that follow.
      if (r.type == RecordType::STRNAME) {
        // Its elements are handed on as they come, so the name cannot change
        // after them.
        if (have_name) fail(fmt::format("unexpected {} inside the structure at byte {}", at(r), bgnstr.offset));
        visitor_.begin_structure(get(read_string(r)), modified, accessed, sizes_ahead());
        have_name = true;
      } else if (r.type == RecordType::ENDSTR) {
        if (!have_name) fail(fmt::format("structure at byte {} has no STRNAME", bgnstr.offset));
        visitor_.end_structure();
        return;
      } else if (starts_element(r.type)) {
        // An element before STRNAME fails, since the visitor has no structure to put it in.
        if (!have_name) fail(fmt::format("structure at byte {} has no STRNAME", bgnstr.offset));
        prefetch_ahead(r.data.data());
        PlainBoundary b;
        // reader_.offset() lies just past the BOUNDARY record; on a match the element goes out
        // from the fixed layout and the reader skips all of its bytes at once.
        if (r.type == RecordType::BOUNDARY && plain_boundary(bytes_.subspan(reader_.offset()), b)) {
          visitor_.element(boundary_view(b));
          reader_.skip(b.length);
          continue;
        }
        visitor_.element(read_element(r));
      } else if (is_structural(r.type)) {
        fail(fmt::format("unexpected {} inside the structure at byte {}", at(r), bgnstr.offset));
      }
      // STRCLASS and anything else unknown between elements is skipped.
    }
  }

  // Fills the loader's one view field by field: building a fresh view per
  // element would clear all of it each time, a cost that shows at millions of
  // elements.
  const ElementView& boundary_view(const PlainBoundary& b) {
    // Decodes into the loader's xy_; the returned view stays valid only until the next element.
    xy_.resize(b.points);
    const uint8_t* p = b.xy;
    for (size_t i = 0; i < b.points; ++i, p += 8) xy_[i] = Vertex{be32s(p), be32s(p + 4)};
    view_.kind = RecordType::BOUNDARY;
    view_.layer = b.layer;
    view_.datatype = b.datatype;
    // Every field that another element kind could have left set is reset.
    view_.pathtype.reset();
    view_.width.reset();
    view_.sname = {};
    view_.strans.reset();
    view_.xy = xy_;
    return view_;
  }

  // The element's fields, checked; the view refers to buffers of the loader
  // that the next element reuses.
  ElementView read_element(const Record& start) {
    // Collects records until ENDEL: a repeated LAYER or WIDTH overwrites the earlier one, XY
    // records append and PROPATTR records are counted.
    std::optional<int16_t> layer, datatype, pathtype, boxtype;
    std::optional<int32_t> width;
    bool have_sname = false;
    std::optional<Strans> strans;
    xy_.clear();
    bool have_xy = false;
    uint32_t properties = 0;
    for (;;) {
      Record r = next("ENDEL");
      switch (r.type) {
        case RecordType::ENDEL: {
          ElementView v = checked(start, layer, datatype, pathtype, boxtype, width, have_sname, strans, have_xy);
          v.properties = properties;
          return v;
        }
        case RecordType::LAYER:
          layer = int16_of(r);
          break;
        case RecordType::DATATYPE:
          datatype = int16_of(r);
          break;
        case RecordType::PATHTYPE:
          pathtype = int16_of(r);
          break;
        case RecordType::BOXTYPE:
          boxtype = int16_of(r);
          break;
        case RecordType::WIDTH:
          width = get(read_int32(r));
          break;
        case RecordType::SNAME:
          sname_ = get(read_string(r));
          have_sname = true;
          break;
        case RecordType::XY:
          // Consecutive XY records continue one point list (long polygons).
          append_points(r, xy_);
          have_xy = true;
          break;
        case RecordType::PROPATTR:
          ++properties;
          break;
        case RecordType::STRANS: {
          // STRANS, MAG and ANGLE may come in any order; each merges into the same Strans, created
          // by whichever comes first.
          uint16_t bits = get(read_bit_array(r));
          Strans t = strans.value_or(Strans{});
          t.reflect = (bits & kStransReflect) != 0;
          t.abs_mag = (bits & kStransAbsMag) != 0;
          t.abs_angle = (bits & kStransAbsAngle) != 0;
          strans = t;
          break;
        }
        case RecordType::MAG: {
          Strans t = strans.value_or(Strans{});
          t.mag = get(read_real8(r));
          strans = t;
          break;
        }
        case RecordType::ANGLE: {
          Strans t = strans.value_or(Strans{});
          t.angle = get(read_real8(r));
          strans = t;
          break;
        }
        default:
          if (is_structural(r.type))
            fail(fmt::format("unexpected {} inside the {} at byte {}", at(r), record_name(start.type), start.offset));
          break;  // properties, ELFLAGS, PLEX, extensions, text fields
      }
    }
  }

  // Requires the records each kind needs; a missing one fails with the kind, its offset and the
  // missing record's name.
  ElementView checked(const Record& start, std::optional<int16_t> layer, std::optional<int16_t> datatype,
                      std::optional<int16_t> pathtype, std::optional<int16_t> boxtype, std::optional<int32_t> width,
                      bool have_sname, std::optional<Strans> strans, bool have_xy) const {
    auto require = [&](bool present, const char* what) {
      if (!present) fail(fmt::format("{} at byte {} has no {} record", record_name(start.type), start.offset, what));
    };
    ElementView v;
    v.kind = start.type;
    // The points are viewed in place, valid until the next element reuses xy_.
    v.xy = xy_;
    switch (start.type) {
      case RecordType::BOUNDARY:
      case RecordType::PATH:
        require(layer.has_value(), "LAYER");
        require(datatype.has_value(), "DATATYPE");
        require(have_xy, "XY");
        v.layer = *layer;
        v.datatype = *datatype;
        v.pathtype = pathtype;
        v.width = width;
        return v;
      case RecordType::BOX:
        require(layer.has_value(), "LAYER");
        require(boxtype.has_value(), "BOXTYPE");
        require(have_xy, "XY");
        // A BOX needs at least one point: the builder's box_rectangle starts from the first.
        if (xy_.empty()) fail(fmt::format("BOX at byte {} has no points", start.offset));
        v.layer = *layer;
        v.datatype = *boxtype;
        return v;
      case RecordType::SREF:
        require(have_sname, "SNAME");
        require(have_xy, "XY");
        // An SREF places its structure at exactly one point.
        if (xy_.size() != 1) {
          fail(fmt::format("SREF at byte {} has {} XY points, expected 1", start.offset, xy_.size()));
        }
        v.sname = sname_;
        v.strans = strans;
        return v;
      default:
        // AREF, TEXT and NODE go out as their kind and property count only, with no points.
        v.xy = {};
        return v;
    }
  }

  std::span<const uint8_t> bytes_;
  RecordReader reader_;
  LibraryVisitor& visitor_;
  std::vector<Vertex> xy_;  // the current element's points
  std::string sname_;       // the current element's SNAME
  ElementView view_;        // of a plain boundary
};

// Turns a failed Status into a Failure for the surrounding catch.
void check(Status<std::string> s) {
  if (!s) throw Failure{std::move(s).error()};
}

// The same twelve-field order read_dates reads, so dates survive a round trip.
void write_dates(RecordWriter& w, RecordType type, const Timestamp& m, const Timestamp& a) {
  const int16_t d[12] = {m.year, m.month, m.day, m.hour, m.minute, m.second,
                         a.year, a.month, a.day, a.hour, a.minute, a.second};
  check(w.write_int16s(type, d));
}

void write_xy(RecordWriter& w, std::span<const Vertex> xy) {
  // An empty list still writes one empty XY record, so the element keeps its XY.
  if (xy.empty()) return check(w.write_points(RecordType::XY, {}));
  // Longer lists are split into records of at most kMaxXyPoints: 2 * kMaxXyPoints + 1 points
  // become three records, which append_points joins again on reading.
  for (size_t i = 0; i < xy.size(); i += kMaxXyPoints) {
    size_t n = std::min(kMaxXyPoints, xy.size() - i);
    check(w.write_points(RecordType::XY, xy.subspan(i, n)));
  }
}

void write_int16(RecordWriter& w, RecordType type, int16_t v) {
  check(w.write_int16s(type, std::span(&v, 1)));
}

void write_element(RecordWriter& w, const ElementView& e) {
  // Boundaries and boxes whose points fit one XY record go wholly to write_plain_shape; the early
  // return skips the ENDEL written below.
  if ((e.kind == RecordType::BOUNDARY || e.kind == RecordType::BOX) && e.xy.size() <= kMaxXyPoints) {
    return w.write_plain_shape(e.kind, e.kind == RecordType::BOX ? RecordType::BOXTYPE : RecordType::DATATYPE, e.layer,
                               e.datatype, e.xy);
  }
  switch (e.kind) {
    case RecordType::BOUNDARY:
    case RecordType::PATH:
    case RecordType::BOX:
      check(w.write_empty(e.kind));
      write_int16(w, RecordType::LAYER, e.layer);
      write_int16(w, e.kind == RecordType::BOX ? RecordType::BOXTYPE : RecordType::DATATYPE, e.datatype);
      if (e.kind == RecordType::PATH) {
        // An absent PATHTYPE or WIDTH is not written, so it reads back absent.
        if (e.pathtype) write_int16(w, RecordType::PATHTYPE, *e.pathtype);
        if (e.width) check(w.write_int32s(RecordType::WIDTH, std::span(&*e.width, 1)));
      }
      write_xy(w, e.xy);
      break;
    case RecordType::SREF: {
      check(w.write_empty(RecordType::SREF));
      check(w.write_string(RecordType::SNAME, e.sname));
      if (e.strans) {
        const Strans& t = *e.strans;
        // Packs the flags with the same bit constants that reading tests.
        uint16_t bits = static_cast<uint16_t>((t.reflect ? kStransReflect : 0) | (t.abs_mag ? kStransAbsMag : 0) |
                                              (t.abs_angle ? kStransAbsAngle : 0));
        check(w.write_bit_array(RecordType::STRANS, bits));
        if (t.mag) check(w.write_real8s(RecordType::MAG, std::span(&*t.mag, 1)));
        if (t.angle) check(w.write_real8s(RecordType::ANGLE, std::span(&*t.angle, 1)));
      }
      // An SREF's single point is written as one XY record.
      check(w.write_points(RecordType::XY, e.xy));
      break;
    }
    // The early return skips ENDEL as well, so a skipped element leaves no bytes at all.
    default:
      // Only the kind of a skipped element is known: nothing to write.
      return;
  }
  check(w.write_empty(RecordType::ENDEL));
}

// Bytes of a string record's payload, NUL-padded to even length.
size_t string_size(std::string_view text) {
  // "TOP" takes 4 bytes, "CELL" takes 4.
  return text.size() + text.size() % 2;
}

size_t xy_size(size_t points) {
  // Mirrors write_xy: one 4-byte header per record, with a point-less list still one empty record
  // of 4 bytes.
  size_t records = points == 0 ? 1 : (points + kMaxXyPoints - 1) / kMaxXyPoints;
  return 4 * records + 8 * points;
}

constexpr size_t kInt16Record = 6;  // header + one value
// A 4-byte header and twelve 2-byte date fields.
constexpr size_t kDatesRecord = 4 + 24;
constexpr size_t kEmptyRecord = 4;

}  // namespace

Element to_element(const ElementView& v) {
  // The points are copied out of the view, whose buffers belong to the loader or a caller and are
  // reused.
  std::vector<Vertex> xy(v.xy.begin(), v.xy.end());
  switch (v.kind) {
    case RecordType::BOUNDARY:
      return BoundaryElement{v.layer, v.datatype, std::move(xy), v.properties};
    case RecordType::PATH:
      return PathElement{v.layer, v.datatype, v.pathtype, v.width, std::move(xy), v.properties};
    case RecordType::BOX:
      return BoxElement{v.layer, v.datatype, std::move(xy), v.properties};
    case RecordType::SREF:
      // An SREF view without points gets a default Vertex.
      return SrefElement{std::string(v.sname), xy.empty() ? Vertex{} : xy.front(), v.strans, v.properties};
    default:
      return SkippedElement{v.kind, v.properties};
  }
}

ElementView view_of(const Element& e) {
  ElementView v;
  // The view borrows the element's points and name, so it is valid only while e lives.
  if (auto* b = std::get_if<BoundaryElement>(&e)) {
    v.kind = RecordType::BOUNDARY;
    v.layer = b->layer;
    v.datatype = b->datatype;
    v.xy = b->xy;
  } else if (auto* p = std::get_if<PathElement>(&e)) {
    v.kind = RecordType::PATH;
    v.layer = p->layer;
    v.datatype = p->datatype;
    v.pathtype = p->pathtype;
    v.width = p->width;
    v.xy = p->xy;
  } else if (auto* x = std::get_if<BoxElement>(&e)) {
    v.kind = RecordType::BOX;
    v.layer = x->layer;
    v.datatype = x->boxtype;
    v.xy = x->xy;
  } else if (auto* r = std::get_if<SrefElement>(&e)) {
    v.kind = RecordType::SREF;
    v.sname = r->sname;
    v.strans = r->strans;
    // An SREF stores one point, viewed as a span of one.
    v.xy = std::span<const Vertex>(&r->xy, 1);
  } else {
    v.kind = std::get<SkippedElement>(e).kind;
  }
  // Every element alternative carries properties, so one visit reads the count.
  v.properties = std::visit([](const auto& element) { return element.properties; }, e);
  return v;
}

// The hint sizes_ahead gives a streamed structure, taken from parsed elements: boundaries under 3
// points are left out, paths and boxes count whatever their points.
StructureSizes sizes_of(const StructureRecord& structure) {
  StructureSizes sizes;
  sizes.elements = structure.elements.size();
  std::unordered_map<uint32_t, size_t> slot;
  auto count = [&](int16_t layer, int16_t datatype) {
    // Packs the unsigned bits, so layer -1 becomes 0xFFFF in the high half.
    const uint32_t key = (uint32_t{static_cast<uint16_t>(layer)} << 16) | static_cast<uint16_t>(datatype);
    auto [it, added] = slot.try_emplace(key, sizes.layers.size());
    if (added) sizes.layers.push_back(LayerCount{layer, datatype, 0});
    ++sizes.layers[it->second].shapes;
  };
  for (const Element& e : structure.elements) {
    if (auto* b = std::get_if<BoundaryElement>(&e)) {
      if (b->xy.size() >= 3) count(b->layer, b->datatype);
    } else if (auto* p = std::get_if<PathElement>(&e)) {
      count(p->layer, p->datatype);
    } else if (auto* x = std::get_if<BoxElement>(&e)) {
      count(x->layer, x->boxtype);
    }
  }
  return sizes;
}

Status<std::string> check_stream_head(std::span<const uint8_t> head) {
  // Only the first bytes are looked at; two leading bytes 0x1f 0x8b get a message naming gzip
  // rather than a parse error.
  if (head.size() >= 2 && head[0] == 0x1f && head[1] == 0x8b) {
    return Err(std::string("the file is gzip-compressed; decompress it before reading"));
  }
  // A head shorter than one record header is left to the full parse.
  if (head.size() < 4) return Unit{};  // the whole parse reports a file this short
  const size_t length = (size_t{head[0]} << 8) | head[1];
  // The first record's length must be at least 4 and even: 5 is refused.
  if (length < 4 || length % 2 != 0) return Err(fmt::format("invalid record length {} at byte 0", length));
  if (static_cast<RecordType>(head[2]) != RecordType::HEADER) {
    return Err(std::string("not a GDSII stream: the first record is not HEADER"));
  }
  return Unit{};
}

Status<std::string> load_library(std::span<const uint8_t> bytes, LibraryVisitor& visitor) {
  // The head is checked before any parsing, so a compressed or foreign file gets its specific
  // message.
  if (auto s = check_stream_head(bytes.first(std::min(bytes.size(), kStreamHeadBytes))); !s) return s;
  try {
    // Any Failure thrown during the walk ends up here as the error string; the visitor keeps
    // whatever it had received.
    Loader(bytes, visitor).run();
  } catch (Failure& f) {
    return Err(std::move(f.message));
  }
  return Unit{};
}

Result<LibraryRecord, std::string> load_library(std::span<const uint8_t> bytes) {
  RecordCollector collector;
  if (auto s = load_library(bytes, collector); !s) return Err(std::move(s).error());
  return std::move(collector.record);
}

void RecordCollector::library(LibraryRecord header) {
  // Replaces the whole record; the header Loader announces carries no structures.
  record = std::move(header);
}

void RecordCollector::begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                                      const StructureSizes& sizes) {
  StructureRecord& s = record.structures.emplace_back();
  s.name = std::move(name);
  s.modified = modified;
  s.accessed = accessed;
  // Reserves room for the hinted element count, which includes elements the builder may drop.
  s.elements.reserve(sizes.elements);
}

void RecordCollector::element(const ElementView& element) {
  // Requires begin_structure first: elements go to the last structure.
  record.structures.back().elements.push_back(to_element(element));
}

void EncodedSize::library(LibraryRecord header) {
  // HEADER, BGNLIB, LIBNAME, UNITS (two 8-byte reals) and ENDLIB, which has no visitor call of its
  // own: the name "LIB" gives 6 + 28 + 8 + 20 + 4 = 66.
  bytes += kInt16Record + kDatesRecord + (4 + string_size(header.name)) + (4 + 16) + kEmptyRecord;
}

void EncodedSize::begin_structure(std::string name, const Timestamp&, const Timestamp&, const StructureSizes&) {
  // BGNSTR and STRNAME.
  bytes += kDatesRecord + (4 + string_size(name));
}

void EncodedSize::element(const ElementView& e) {
  switch (e.kind) {
    case RecordType::BOUNDARY:
    case RecordType::BOX:
      // Mirrors write_element: the opening record, LAYER, DATATYPE or BOXTYPE, the XY records and
      // ENDEL; a 5-point box gives 4 + 12 + 44 + 4 = 64.
      bytes += kEmptyRecord + 2 * kInt16Record + xy_size(e.xy.size()) + kEmptyRecord;
      break;
    case RecordType::PATH:
      // WIDTH holds one int32: 8 bytes with its header.
      bytes += kEmptyRecord + 2 * kInt16Record + (e.pathtype ? kInt16Record : 0) + (e.width ? 8 : 0) +
               xy_size(e.xy.size()) + kEmptyRecord;
      break;
    case RecordType::SREF:
      bytes += kEmptyRecord + (4 + string_size(e.sname)) + (4 + 8 * e.xy.size()) + kEmptyRecord;
      // STRANS is one 16-bit value; MAG and ANGLE are an 8-byte real each, 12 with the header.
      if (e.strans) bytes += kInt16Record + (e.strans->mag ? 12 : 0) + (e.strans->angle ? 12 : 0);
      break;
    default:
      // Skipped kinds add nothing, as write_element writes nothing for them.
      break;
  }
}

void EncodedSize::end_structure() {
  // The ENDSTR record.
  bytes += kEmptyRecord;
}

LibraryEncoder::LibraryEncoder(size_t expected_bytes) {
  // Reserves the expected size up front, so an exact count from EncodedSize lets the buffer fill
  // without growing.
  w_.reserve(expected_bytes);
  w_.prefault_reserved();
}

// Streaming form: the writer hands bytes to sink in chunks of chunk_bytes.
LibraryEncoder::LibraryEncoder(ByteSink sink, size_t chunk_bytes) : w_(std::move(sink), chunk_bytes) {}

template <class F>
void LibraryEncoder::guarded(F&& write) {
  // The visitor calls return nothing, so the first failure is kept for finish and every later call
  // does nothing.
  if (failure_) return;
  try {
    write();
  } catch (Failure& f) {
    failure_ = std::move(f.message);
  }
}

void LibraryEncoder::library(LibraryRecord header) {
  guarded([&] {
    // The order Loader::run accepts: HEADER first, then BGNLIB, LIBNAME and UNITS.
    write_int16(w_, RecordType::HEADER, header.version);
    write_dates(w_, RecordType::BGNLIB, header.modified, header.accessed);
    check(w_.write_string(RecordType::LIBNAME, header.name));
    const double units[2] = {header.user_unit, header.meter_unit};
    check(w_.write_real8s(RecordType::UNITS, units));
  });
}

void LibraryEncoder::begin_structure(std::string name, const Timestamp& modified, const Timestamp& accessed,
                                     const StructureSizes&) {
  guarded([&] {
    write_dates(w_, RecordType::BGNSTR, modified, accessed);
    check(w_.write_string(RecordType::STRNAME, name));
  });
}

void LibraryEncoder::element(const ElementView& element) {
  guarded([&] { write_element(w_, element); });
}

void LibraryEncoder::end_structure() {
  guarded([&] { check(w_.write_empty(RecordType::ENDSTR)); });
}

Result<std::vector<uint8_t>, std::string> LibraryEncoder::finish() {
  // ENDLIB closes the stream; the first failure met anywhere is reported instead of the bytes.
  guarded([&] { check(w_.write_empty(RecordType::ENDLIB)); });
  if (failure_) return Err(std::move(*failure_));
  w_.flush();
  return w_.take();
}

void visit_record(const LibraryRecord& record, LibraryVisitor& visitor) {
  // A copy without structures, so the visitor receives the header alone and the structures one by
  // one after it.
  LibraryRecord header;
  header.name = record.name;
  header.version = record.version;
  header.modified = record.modified;
  header.accessed = record.accessed;
  header.user_unit = record.user_unit;
  header.meter_unit = record.meter_unit;
  visitor.library(std::move(header));
  for (const StructureRecord& s : record.structures) {
    visitor.begin_structure(s.name, s.modified, s.accessed, sizes_of(s));
    for (const Element& e : s.elements) visitor.element(view_of(e));
    visitor.end_structure();
  }
}

Result<std::vector<uint8_t>, std::string> save_library(const LibraryRecord& lib) {
  // The first pass only counts, so the second encodes into a buffer reserved once to the exact
  // size.
  EncodedSize size;
  visit_record(lib, size);
  LibraryEncoder encoder(size.bytes);
  visit_record(lib, encoder);
  return encoder.finish();
}

}  // namespace vemra::gds
