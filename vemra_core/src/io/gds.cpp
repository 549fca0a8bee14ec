#include "io/gds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geo/polygon_memo.hpp"
#include "io/file_bytes.hpp"
#include "util/numeric.hpp"
#include "util/prefault.hpp"

namespace vemra {

namespace {

// GDSII numbers are signed 16-bit; the layout model keeps the same bits
// unsigned, so -1 and 65535 are one layer.
uint16_t to_u16(int16_t v) {
  return static_cast<uint16_t>(v);
}
int16_t to_i16(uint16_t v) {
  return static_cast<int16_t>(v);
}

EndStyle end_style_of(std::optional<int16_t> pathtype) {
  if (pathtype == 1) return EndStyle::Round;
  if (pathtype == 2) return EndStyle::Square;
  return EndStyle::Butt;
}

// Whether an SREF's ANGLE is one of the rotations a placement can hold.
bool quarter_turn(std::optional<double> angle) {
  if (!angle) return true;
  const double a = std::fmod(*angle, 360.0);
  return a == 0.0 || std::fabs(a) == 90.0 || std::fabs(a) == 180.0 || std::fabs(a) == 270.0;
}

Orientation orientation_of(const std::optional<gds::Strans>& strans) {
  if (!strans) return Orientation::R0;
  int32_t a = saturate_i32(strans->angle.value_or(0.0));
  // -90 and 270 are the same rotation.
  a = ((a % 360) + 360) % 360;
  if (!strans->reflect) {
    switch (a) {
      case 90:
        return Orientation::R90;
      case 180:
        return Orientation::R180;
      case 270:
        return Orientation::R270;
      default:
        return Orientation::R0;
    }
  }
  switch (a) {
    case 0:
      return Orientation::MX;
    case 90:
      return Orientation::MX90;
    case 180:
      return Orientation::MX180;
    case 270:
      return Orientation::MX270;
    default:
      return Orientation::R0;
  }
}

Rectangle box_rectangle(std::span<const Vertex> xy) {
  Vertex lo = xy.front();
  Vertex hi = xy.front();
  for (const Vertex& p : xy) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return Rectangle::make(lo, hi);
}

std::string plural(size_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// The conversion of one library, fed structure by structure and element by
// element, from a loaded record or straight from the stream. Shapes go into
// their cells at once; references wait until every structure name is known,
// since a reference may name a structure further down the file. Cells read
// from a file have empty cell boundaries, so placing an instance later
// leaves the same cell as placing it in file order would.
class LibraryBuilder final : public gds::LibraryVisitor {
 public:
  void library(gds::LibraryRecord header) override {
    name_ = std::move(header.name);
    meter_unit_ = header.meter_unit;
  }

  void begin_structure(std::string name, const gds::Timestamp&, const gds::Timestamp&,
                       const gds::StructureSizes& sizes) override {
    structures_.emplace_back(std::move(name));
    hint_.clear();
    for (const gds::LayerCount& c : sizes.layers) hint_[LayerId{to_u16(c.layer), to_u16(c.datatype)}] = c.shapes;
    last_layer_ = nullptr;
  }

  void element(const gds::ElementView& e) override {
    Structure& s = structures_.back();
    dropped_properties_ += e.properties;
    switch (e.kind) {
      case gds::RecordType::BOUNDARY:
        // A polygon of fewer than 3 points has no outline, and merging it
        // into the layer boundary would stop the whole import.
        if (e.xy.size() < 3) {
          ++dropped_boundaries_;
          return;
        }
        add_shape(s.cell, {to_u16(e.layer), to_u16(e.datatype)}, polygons_.make_from(e.xy));
        return;
      case gds::RecordType::PATH:
        // The extension lengths of a PATHTYPE 4 path are not kept: it reads
        // with flush ends.
        if (e.pathtype == 4) ++dropped_extensions_;
        add_shape(
            s.cell, {to_u16(e.layer), to_u16(e.datatype)},
            Path::make(std::vector<Vertex>(e.xy.begin(), e.xy.end()), e.width.value_or(0), end_style_of(e.pathtype)));
        return;
      case gds::RecordType::BOX:
        add_shape(s.cell, {to_u16(e.layer), to_u16(e.datatype)}, box_rectangle(e.xy));
        return;
      case gds::RecordType::SREF:
        if (e.strans && e.strans->mag && *e.strans->mag != 1.0) ++dropped_mags_;
        if (e.strans && !quarter_turn(e.strans->angle)) ++changed_rotations_;
        s.references.push_back(
            Reference{name_index(e.sname), Translate{e.xy[0].x, e.xy[0].y, orientation_of(e.strans)}});
        return;
      case gds::RecordType::AREF:
        ++dropped_arefs_;
        return;
      case gds::RecordType::TEXT:
        ++dropped_texts_;
        return;
      default:
        ++dropped_nodes_;
        return;
    }
  }

  void end_structure() override {}

  Result<std::pair<Library, uint32_t>, IoError> finish() {
    Library lib(name_);
    // Every structure has its handle before any is stored: Id(0), Id(1), ...
    // in file order, a name standing for the last structure that has it.
    // The library is built in file order straight away, each structure freed
    // as soon as its cell is stored, so that a file of many small cells is
    // not held twice: a handle whose name a later structure takes over
    // keeps an empty cell, as registering every name first would leave it.
    const size_t n = structures_.size();
    std::vector<uint32_t> handle(n);
    std::vector<std::optional<CellId>> masters(names_.size());
    {
      std::unordered_map<std::string_view, uint32_t> last;
      last.reserve(n);
      for (uint32_t k = 0; k < n; ++k) {
        auto [it, added] = last.insert_or_assign(structures_[k].cell.name, k);
        if (!added) ++repeated_names_;
      }
      for (uint32_t k = 0; k < n; ++k) handle[k] = last.at(structures_[k].cell.name);
      // Each name that references use is looked up once.
      for (size_t r = 0; r < names_.size(); ++r) {
        if (auto it = last.find(names_[r]); it != last.end()) masters[r] = CellId::id(it->second);
      }
    }
    lib.cells.reserve(n);
    lib.names.reserve(n - repeated_names_);
    for (uint32_t k = 0; k < n; ++k) {
      Structure& s = structures_.front();
      if (handle[k] != k) {
        if (lib.create_cell(s.cell.name) != CellId::id(k)) {
          return Err(IoError::gds_conversion(fmt::format("Cell {} disappeared during import", s.cell.name)));
        }
        structures_.pop_front();
        continue;
      }
      Cell& cell = s.cell;
      // References to structures the file does not hold are dropped and use
      // up no instance number.
      cell.instances.reserve(s.references.size());
      std::string inst_name;
      for (const Reference& r : s.references) {
        const std::optional<CellId>& master = masters[r.name];
        if (!master) continue;
        // "{sname}_{number}", built without a format call: files hold
        // millions of references.
        const std::string& sname = names_[r.name];
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, cell.instances.size()).ptr;
        inst_name.assign(sname).append(1, '_').append(digits, end);
        // Cell::add_instance with the master's empty cell boundary: a master
        // further down the file is not stored yet.
        cell.instances.push_back(Instance{inst_name, *master, r.translate});
        ++cell.version;
      }
      s.references = {};
      cell.compact_boundaries_alongside();
      cell.id = CellId::id(k);
      lib.add_cell(std::move(cell));
      structures_.pop_front();
    }
    warn_about_dropped();
    uint32_t scale = saturate_u32(std::round(1.0 / meter_unit_));
    return std::pair<Library, uint32_t>{std::move(lib), scale};
  }

 private:
  struct Reference {
    uint32_t name;  // in names_
    Translate translate;
  };

  // The number of a referenced structure name, the same for every reference
  // to it.
  uint32_t name_index(std::string_view sname) {
    auto [it, added] = name_numbers_.try_emplace(std::string(sname), static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(it->first);
    return it->second;
  }
  struct Structure {
    explicit Structure(std::string name) : cell(std::move(name)) {}
    Cell cell;
    std::vector<Reference> references;  // in element order
  };

  // Cell::add_shape_unchecked, remembering the last layer (files mostly list
  // a layer's shapes together) and sizing a new layer's list from the hint.
  void add_shape(Cell& cell, LayerId id, Shape&& shape) {
    if (last_layer_ == nullptr || !(last_layer_->id == id)) {
      auto [layer, created] = cell.layers.edit_or_create(id);
      if (created) {
        if (auto h = hint_.find(id); h != hint_.end()) {
          layer.shapes.reserve(h->second);
          prefault_capacity(layer.shapes);
        }
      }
      last_layer_ = &layer;
    }
    ++cell.version;
    last_layer_->add_shape_unchecked(std::move(shape));
  }

  void warn_about_dropped() const {
    std::vector<std::string> parts;
    if (dropped_arefs_ > 0) parts.push_back(plural(dropped_arefs_, "AREF element", "AREF elements"));
    if (dropped_mags_ > 0) {
      parts.push_back(plural(dropped_mags_, "SREF magnification other than 1", "SREF magnifications other than 1"));
    }
    if (dropped_boundaries_ > 0) {
      parts.push_back(plural(dropped_boundaries_, "BOUNDARY element with fewer than 3 points",
                             "BOUNDARY elements with fewer than 3 points"));
    }
    if (dropped_texts_ > 0) parts.push_back(plural(dropped_texts_, "TEXT element", "TEXT elements"));
    if (dropped_nodes_ > 0) parts.push_back(plural(dropped_nodes_, "NODE element", "NODE elements"));
    if (dropped_properties_ > 0) {
      parts.push_back(plural(dropped_properties_, "element property", "element properties"));
    }
    if (dropped_extensions_ > 0) {
      parts.push_back(plural(dropped_extensions_, "PATHTYPE 4 end extension (read as flush ends)",
                             "PATHTYPE 4 end extensions (read as flush ends)"));
    }
    if (changed_rotations_ > 0) {
      parts.push_back(plural(changed_rotations_, "SREF rotation that is not a multiple of 90 degrees",
                             "SREF rotations that are not a multiple of 90 degrees"));
    }
    if (repeated_names_ > 0) {
      parts.push_back(plural(repeated_names_, "structure whose name an earlier one has (the later one replaces it)",
                             "structures whose names earlier ones have (the later ones replace them)"));
    }
    if (parts.empty()) return;
    std::string last = std::move(parts.back());
    parts.pop_back();
    if (parts.empty()) {
      fmt::print(stderr, "Warning: GDS import ignored {}\n", last);
    } else {
      fmt::print(stderr, "Warning: GDS import ignored {} and {}\n", fmt::join(parts, ", "), last);
    }
  }

  std::string name_;
  double meter_unit_ = 1e-9;
  std::deque<Structure> structures_;  // freed from the front as they are stored
  std::vector<std::string> names_;    // referenced structure names, by number
  std::unordered_map<std::string, uint32_t> name_numbers_;
  std::unordered_map<LayerId, size_t> hint_;  // shapes per layer of the current structure
  Layer* last_layer_ = nullptr;               // in the current structure's cell
  // Files repeat their polygons moved (glyphs, flattened copies of cells):
  // each outline's triangles are made once.
  PolygonMemo polygons_;
  size_t dropped_arefs_ = 0;
  size_t dropped_mags_ = 0;
  size_t dropped_boundaries_ = 0;
  size_t dropped_texts_ = 0;
  size_t dropped_nodes_ = 0;
  size_t dropped_properties_ = 0;
  size_t dropped_extensions_ = 0;
  size_t changed_rotations_ = 0;
  size_t repeated_names_ = 0;
};

}  // namespace

Result<std::pair<Library, uint32_t>, IoError> GdsReader::read_file(const std::string& path) {
  auto file = FileView::open(path, gds::kStreamHeadBytes, gds::check_stream_head);
  if (!file) return Err(IoError::gds_read(fmt::format("Failed to load GDS file: {}: {}", path, file.error())));
  LibraryBuilder builder;
  if (auto s = gds::load_library(file.value().bytes(), builder); !s) {
    return Err(IoError::gds_read(fmt::format("Failed to load GDS file: {}: {}", path, s.error())));
  }
  return builder.finish();
}

Result<std::pair<Library, uint32_t>, IoError> GdsReader::convert_library(gds::LibraryRecord record) {
  LibraryBuilder builder;
  std::vector<gds::StructureRecord> structures = std::move(record.structures);
  record.structures.clear();
  builder.library(std::move(record));
  for (gds::StructureRecord& s : structures) {
    builder.begin_structure(std::move(s.name), s.modified, s.accessed, gds::sizes_of(s));
    for (const gds::Element& e : s.elements) builder.element(gds::view_of(e));
    builder.end_structure();
    s.elements = {};  // each structure's elements are freed once converted
  }
  return builder.finish();
}

namespace {

// Large enough that each write costs little per byte, small enough to stay
// in the processor's cache from being encoded to being written.
constexpr size_t kWriteChunkBytes = size_t{1} << 18;

// Why GDSII cannot carry `shape` as this system means it, or nothing: a
// path without points is no valid element (other readers drop it), and a
// width of -2^31 has no absolute value, which is what a negative WIDTH means
// in the format (other readers take it for something else entirely).
std::optional<std::string> unwritable(const Shape& shape) {
  const Path* path = shape.as_path();
  if (!path) return std::nullopt;
  if (path->vertices().empty()) return "is a path without points";
  if (path->width() == std::numeric_limits<int32_t>::min()) {
    return fmt::format("is a path of width {}, whose absolute value GDSII cannot hold", path->width());
  }
  return std::nullopt;
}

// The first shape of `cell` in writing order (layer, datatype, then list
// position) that GDSII cannot carry, described with where it is.
std::optional<std::string> first_unwritable_shape(const Cell& cell) {
  std::optional<std::pair<std::pair<uint16_t, uint16_t>, size_t>> first;
  std::string why;
  for (const auto& [lid, layer] : cell.layers) {
    const std::pair<uint16_t, uint16_t> key{lid.layer, lid.datatype};
    if (first && first->first < key) continue;
    for (size_t i = 0; i < layer.shapes.size(); ++i) {
      if (auto w = unwritable(layer.shapes[i])) {
        first = {key, i};
        why = std::move(*w);
        break;
      }
    }
  }
  if (!first) return std::nullopt;
  return fmt::format("Shape {} on layer {}/{} of cell '{}' {}", first->second, first->first.first, first->first.second,
                     cell.name, why);
}

// The library as GDSII hands it to `out`, part by part in stream order: the
// one description of what a written file holds, for the record and for the
// bytes written straight from the library alike. Checks everything before
// handing anything over.
Status<IoError> visit_library(const Library& library, uint32_t dbu_per_um, gds::LibraryVisitor& out) {
  if (dbu_per_um == 0) {
    return Err(IoError::gds_conversion(
        "dbu_per_um is 0: the database unit would be infinitely large; set a positive number of DBU per micrometre"));
  }
  gds::LibraryRecord header;
  gds::Timestamp now = gds::now_utc();
  double d = static_cast<double>(dbu_per_um);
  header.name = library.name;
  header.version = 3;
  header.modified = header.accessed = now;
  header.user_unit = 1.0 / d;
  // 1e-6 / d rounded once: d * 1e6 is exact for every 32-bit d, whereas
  // dividing the inexact 1e-6 gives 9.999999999999999e-10 for d = 1000.
  header.meter_unit = 1.0 / (d * 1e6);

  // Handle order keeps a write -> read -> write cycle byte-identical.
  std::vector<std::pair<CellId, const Cell*>> by_id(library.cells.size());
  size_t k = 0;
  for (const auto& [id, cell] : library.cells) by_id[k++] = {id, &cell};
  std::sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) {
    if (a.first.is_detached() != b.first.is_detached()) return a.first.is_detached();
    return a.first.number() < b.first.number();
  });

  // Other tools refuse a stream whose structures share a name, and reading
  // it back would merge them; refuse it here instead.
  // An empty structure name is refused by other readers as well.
  std::unordered_set<std::string_view> seen;
  for (const auto& [id, cell] : by_id) {
    if (cell->name.empty()) {
      return Err(IoError::gds_conversion("A cell has an empty name, which a GDSII structure cannot carry"));
    }
    if (!seen.insert(cell->name).second) {
      return Err(IoError::gds_conversion(fmt::format("Cell name '{}' is used by more than one cell", cell->name)));
    }
  }
  for (const auto& [id, cell] : by_id) {
    if (auto why = first_unwritable_shape(*cell)) return Err(IoError::gds_conversion(std::move(*why)));
  }
  std::vector<const Cell*> masters;
  for (const auto& [id, cell] : by_id) {
    for (const Instance& inst : cell->instances) {
      const Cell* master = library.get_cell(inst.cell_id);
      if (!master) {
        return Err(IoError::gds_conversion(
            fmt::format("Referenced CellId {} not found in library", debug_text(inst.cell_id))));
      }
      masters.push_back(master);
    }
  }

  out.library(std::move(header));
  std::vector<Vertex> ring;   // a polygon's closed outline
  std::array<Vertex, 5> box;  // a rectangle's
  size_t next_master = 0;
  for (const auto& [id, cell] : by_id) {
    std::vector<const Layer*> layers;
    layers.reserve(cell->layers.size());
    for (const auto& [lid, layer] : cell->layers) layers.push_back(&layer);
    std::sort(layers.begin(), layers.end(), [](const Layer* a, const Layer* b) {
      return std::pair(a->id.layer, a->id.datatype) < std::pair(b->id.layer, b->id.datatype);
    });
    gds::StructureSizes sizes;
    sizes.elements = cell->instances.size();
    for (const Layer* layer : layers) {
      sizes.elements += layer->shapes.size();
      sizes.layers.push_back({to_i16(layer->id.layer), to_i16(layer->id.datatype), layer->shapes.size()});
    }
    out.begin_structure(cell->name, now, now, sizes);

    gds::ElementView e;
    for (const Layer* layer : layers) {
      e.layer = to_i16(layer->id.layer);
      e.datatype = to_i16(layer->id.datatype);
      for (const Shape& shape : layer->shapes) {
        if (const Polygon* p = shape.as_polygon()) {
          const VertexList& v = p->vertices();
          ring.assign(v.begin(), v.end());
          if (!ring.empty() && !(ring.back() == ring.front())) ring.push_back(ring.front());
          e.kind = gds::RecordType::BOUNDARY;
          e.pathtype.reset();
          e.width.reset();
          e.xy = ring;
        } else if (const Rectangle* r = shape.as_rectangle()) {
          const Vertex ll = r->lower_left;
          const Vertex ur = r->upper_right;
          box = {ll, {ur.x, ll.y}, ur, {ll.x, ur.y}, ll};
          e.kind = gds::RecordType::BOUNDARY;
          e.pathtype.reset();
          e.width.reset();
          e.xy = box;
        } else {
          const Path& path = shape.path();
          e.kind = gds::RecordType::PATH;
          e.pathtype = static_cast<int16_t>(path.end_style());
          e.width = path.width();
          e.xy = path.vertices();
        }
        out.element(e);
      }
    }

    gds::ElementView ref;
    ref.kind = gds::RecordType::SREF;
    for (const Instance& inst : cell->instances) {
      gds::Strans strans;
      strans.reflect = is_mirrored(inst.translate.orientation);
      switch (inst.translate.orientation) {
        case Orientation::R90:
        case Orientation::MX90:
          strans.angle = 90.0;
          break;
        case Orientation::R180:
        case Orientation::MX180:
          strans.angle = 180.0;
          break;
        case Orientation::R270:
        case Orientation::MX270:
          strans.angle = 270.0;
          break;
        case Orientation::R0:
        case Orientation::MX:
          break;
      }
      const Vertex at{inst.translate.x, inst.translate.y};
      ref.sname = masters[next_master++]->name;
      ref.strans = strans;
      ref.xy = std::span<const Vertex>(&at, 1);
      out.element(ref);
    }
    out.end_structure();
  }
  return Unit{};
}

}  // namespace

Result<gds::LibraryRecord, IoError> GdsWriter::convert_library(const Library& library, uint32_t dbu_per_um) {
  gds::RecordCollector collector;
  if (auto s = visit_library(library, dbu_per_um, collector); !s) return Err(std::move(s).error());
  return std::move(collector.record);
}

Status<IoError> GdsWriter::write_file(const Design& design, const std::string& path) {
  const Technology& tech = design.technology();
  // Encoded straight from the library into a chunk that is written out
  // whenever it fills: the stream never exists whole in memory. The file is
  // opened with the first chunk, so that a library refused before any byte
  // is encoded leaves no trace; and a failure to encode is reported before
  // a failure to save, as if the file were written only once encoded.
  std::optional<FileReplacement> file;
  std::optional<std::string> file_error;
  auto sink = [&](std::span<const uint8_t> bytes) {
    if (file_error) return;
    if (!file) {
      auto opened = FileReplacement::open(path);
      if (!opened) {
        file_error = std::move(opened).error();
        return;
      }
      file.emplace(std::move(opened).value());
    }
    if (auto s = file->write(bytes); !s) file_error = std::move(s).error();
  };
  gds::LibraryEncoder encoder(sink, kWriteChunkBytes);
  if (auto s = visit_library(design.library, tech.dbu_per_um, encoder); !s) return Err(std::move(s).error());
  auto done = encoder.finish();
  if (!done) return Err(IoError::gds_write(fmt::format("Failed to save GDS file: {}", done.error())));
  if (!file_error) {
    // The stream is never empty, so the last chunk has opened the file.
    if (auto s = file->commit(); !s) file_error = std::move(s).error();
  }
  if (file_error) {
    return Err(IoError::gds_write(fmt::format("Failed to save GDS file: {}: {}", path, *file_error)));
  }
  return Unit{};
}

}  // namespace vemra
