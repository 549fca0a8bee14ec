/*
 * Translates the grammar's record into a Technology in a fixed order: the manufacturing grid, then
 * the layers, which build the name-to-LayerId table every later step looks up, then via stacks,
 * purposes and functions, then rules, and finally electrical parameters. Via, purpose, function
 * and electrical entries that name an undeclared layer are skipped, while a rule naming one fails.
 * Lengths and areas are converted by scaling with kDbuPerUm and requiring a near-whole result, and
 * each failure is returned at once.
 */
#include "io/tf_translate.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "errors/stop.hpp"
#include "rules/rule.hpp"
#include "util/numeric.hpp"
#include "util/text.hpp"

namespace vemra::tech_file {

namespace {

// Whether the electrical kind's name contains "cap" in any case.
bool names_a_capacitance(std::string_view kind) {
  // ASCII capitals are lowercased by setting bit 0x20, so "areaCap" and "EdgeCAPACITANCE" both
  // match; names shorter than three characters never do.
  for (size_t i = 0; i + 3 <= kind.size(); ++i) {
    auto lower = [&](size_t k) { return static_cast<char>(kind[k] | (kind[k] >= 'A' && kind[k] <= 'Z' ? 0x20 : 0)); };
    if (lower(i) == 'c' && lower(i + 1) == 'a' && lower(i + 2) == 'p') return true;
  }
  return false;
}

constexpr double kDbuPerUm = 1000.0;

// Within this distance of a whole number a converted value counts as whole.
constexpr double kWholeTolerance = 0.001;

uint64_t saturate_u64(double v) {
  // NaN, zero and negatives give 0, and values from 2^64 up saturate, since converting them to
  // uint64_t would be undefined.
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// The rounded value when `x` is whole within the tolerance. Written so that
// NaN and infinities fail: their distance to the rounded value is NaN.
std::optional<double> whole(double x) {
  // With the 0.001 tolerance, 12.0005 rounds to 12 and passes while 12.002 fails.
  double r = std::round(x);
  if (!(std::fabs(x - r) <= kWholeTolerance)) return std::nullopt;
  return r;
}

IoError entry(std::string message) {
  return IoError::tech_file_entry(std::move(message));
}

// A layer number: the fraction is dropped and a negative number becomes 0,
// as for any other count in the file; one above the 65535 that GDSII can
// carry is refused rather than wrapped onto another layer.
Result<uint16_t, IoError> layer_number(double v, const char* what, const std::string& layer) {
  // For example, 3.9 gives 3, -2 gives 0, 65535.7 gives 65535, and 65536 fails with the value as
  // written.
  double t = std::trunc(v);
  if (!(t >= 0.0)) return uint16_t{0};  // negative or NaN
  if (!(t <= 65535.0)) {
    return Err(entry(fmt::format("{} {} of layer '{}' is outside the range 0 to 65535", what, format_float(v), layer)));
  }
  return static_cast<uint16_t>(t);
}

// The fields of one rule form: kind, scope and the generated base name.
struct RuleShape {
  RuleKind kind;
  RuleScope scope;
  std::string base_name;
};

Result<RuleShape, IoError> rule_shape(const RuleDeclDto& d, const LayerNameTable& table) {
  // Layer names are resolved before the value is converted, so an unknown layer is reported ahead
  // of a bad length.
  auto first = resolve_layer(d.layer, table);
  if (!first) return Err(std::move(first).error());
  LayerId a = first.value();
  // b stays default-constructed for the single-layer kinds, which never read it.
  LayerId b;
  bool two = d.kind == RuleDeclKind::SpacingPair || d.kind == RuleDeclKind::Enclosure;
  if (two) {
    auto second = resolve_layer(d.other_layer, table);
    if (!second) return Err(std::move(second).error());
    b = second.value();
  }
  if (d.kind == RuleDeclKind::Area) {
    auto area = convert_area(d.value);
    if (!area) return Err(std::move(area).error());
    return RuleShape{RuleKind::min_area(area.value()), RuleScope::intra(a), fmt::format("minArea.{}", d.layer)};
  }
  auto len = convert_length(d.value);
  if (!len) return Err(std::move(len).error());
  uint32_t v = len.value();
  switch (d.kind) {
    case RuleDeclKind::Width:
      return RuleShape{RuleKind::min_width(v), RuleScope::intra(a), fmt::format("minWidth.{}", d.layer)};
    case RuleDeclKind::Spacing:
      return RuleShape{RuleKind::min_spacing(v), RuleScope::intra(a), fmt::format("minSpacing.{}", d.layer)};
    case RuleDeclKind::SpacingPair:
      return RuleShape{RuleKind::min_spacing(v), RuleScope::inter(a, b),
                       fmt::format("minSpacing.{}.{}", d.layer, d.other_layer)};
    case RuleDeclKind::Notch:
      return RuleShape{RuleKind::min_notch(v), RuleScope::intra(a), fmt::format("minNotch.{}", d.layer)};
    case RuleDeclKind::Enclosure:
      return RuleShape{RuleKind::min_enclosure(v), RuleScope::inter(a, b),
                       fmt::format("minEnclosure.{}.{}", d.layer, d.other_layer)};
    case RuleDeclKind::Area:
      break;
  }
  // Every kind has returned by this point, Area before the switch.
  stop_unreachable("rule form handled above");
}

const LayerId* find(const LayerNameTable& table, const std::string& name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

Result<uint32_t, IoError> convert_length(double um) {
  // For example, 0.05 µm scales to 50 DBU, while 0.0505 µm scales to 50.5 and fails.
  double x = um * kDbuPerUm;
  std::optional<double> r = whole(x);
  if (!r) {
    return Err(entry(fmt::format("length {} µm does not convert to a whole number of DBU (got {}, expected integer)",
                                 format_float(um), format_fixed(x, 4))));
  }
  return saturate_u32(*r);
}

Result<uint64_t, IoError> convert_area(double um2) {
  // The value is scaled once per dimension, so 0.01 µm² gives 10000 DBU²; the 0.001 tolerance
  // applies in DBU².
  double x = (um2 * kDbuPerUm) * kDbuPerUm;
  std::optional<double> r = whole(x);
  if (!r) {
    return Err(entry(fmt::format("area {} µm² does not convert to a whole number of DBU² (got {}, expected integer)",
                                 format_float(um2), format_fixed(x, 4))));
  }
  return saturate_u64(*r);
}

Result<LayerId, IoError> resolve_layer(const std::string& name, const LayerNameTable& table) {
  if (const LayerId* id = find(table, name)) return *id;
  return Err(entry(fmt::format("unknown layer '{}' referenced in rule", name)));
}

Rgba layer_color(uint32_t n) {
  // Every step in float, as the colours were first computed; a double
  // evaluation gives visibly different channels for some layers.
  const float S = 0.65f;
  const float V = 0.85f;
  // p is V × (1 − S), the lowest channel in every sector.
  const float p = 0.2975f;
  // Successive layer numbers step the hue by 137.508°, the golden angle, so neighbouring layers
  // land far apart on the wheel; layer 1 has hue 137.508 and falls in sector 2.
  float product = static_cast<float>(n) * 137.508f;
  float h = std::fmod(product, 360.0f);
  float s = h / 60.0f;
  float fl = std::floor(s);
  // The % 6 keeps the sector within the six 60° slices of the hue wheel.
  uint32_t sector = saturate_u32(static_cast<double>(fl)) % 6;
  float f = s - fl;
  float q = V * (1.0f - f * S);
  float t = V * (1.0f - (1.0f - f) * S);
  float rgb[3];
  switch (sector) {
    case 0:
      rgb[0] = V, rgb[1] = t, rgb[2] = p;
      break;
    case 1:
      rgb[0] = q, rgb[1] = V, rgb[2] = p;
      break;
    case 2:
      rgb[0] = p, rgb[1] = V, rgb[2] = t;
      break;
    case 3:
      rgb[0] = p, rgb[1] = q, rgb[2] = V;
      break;
    case 4:
      rgb[0] = t, rgb[1] = p, rgb[2] = V;
      break;
    default:
      rgb[0] = V, rgb[1] = p, rgb[2] = q;
      break;
  }
  // Channels are truncated, not rounded: layer 0 has hue 0, sector 0 and channels 0.85, 0.2975 and
  // 0.2975, giving 216, 75 and 75.
  auto channel = [](float c) {
    float v = c * 255.0f;
    if (!(v > 0.0f)) return uint8_t{0};
    if (v >= 255.0f) return uint8_t{255};
    return static_cast<uint8_t>(v);
  };
  return Rgba{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255};
}

Result<Technology, IoError> into_technology(TechFileDto record) {
  Technology tech;
  tech.name = std::move(record.name);

  // Manufacturing grid: only an mfgGrid parameter sets it; the resolution in
  // physicalRules is then a cross-check.
  for (const auto& [key, value] : record.tech_params) {
    // Only the first mfgGrid entry is used: an mfgGrid of 0.005 sets a 5 DBU grid, a resolution of
    // 0.005 agrees with it, and a resolution of 0.01 (10 DBU) fails.
    if (key != "mfgGrid") continue;
    auto grid = convert_length(value);
    if (!grid) return Err(std::move(grid).error());
    tech.drc_grid_dbu = grid.value();
    if (record.mfg_grid_resolution) {
      double w = *record.mfg_grid_resolution;
      auto res = convert_length(w);
      if (!res) return Err(std::move(res).error());
      if (res.value() != grid.value()) {
        return Err(
            entry(fmt::format("mfgGridResolution ({} µm = {} DBU) does not match techParams mfgGrid ({} µm = {} DBU)",
                              format_float(w), res.value(), format_float(value), grid.value())));
      }
    }
    break;
  }

  LayerNameTable table;
  // Each declared layer gets its number as the layer part and purpose index 0; the table maps its
  // name to that id, and a later layer with the same name replaces the earlier mapping.
  for (LayerDeclDto& d : record.tech_layers) {
    auto number = layer_number(d.number, "layer number", d.name);
    if (!number) return Err(std::move(number).error());
    LayerId id{number.value(), 0};
    LayerStyle style{d.name, layer_color(number.value()), true, FillStyle::Solid};
    tech.add_layer_def(id, d.name, std::move(style));
    tech.set_layer_abbrev(id, std::move(d.abbrev));
    // d.name is moved only after its last use above.
    table[std::move(d.name)] = id;
  }

  for (const ViaLayerDeclDto& v : record.via_layers) {
    const LayerId* bottom = find(table, v.bottom);
    const LayerId* cut = find(table, v.cut);
    const LayerId* top = find(table, v.top);
    // A via stack is recorded on the cut layer only when all three names are declared.
    if (bottom && cut && top) tech.set_layer_kind(*cut, LayerKind::via(*bottom, *top));
  }

  for (StreamLayerDeclDto& s : record.stream_layers) {
    if (const LayerId* id = find(table, s.layer)) tech.set_layer_purpose(*id, std::move(s.purpose));
  }

  for (LayerFunctionDeclDto& f : record.layer_functions) {
    const LayerId* id = find(table, f.layer);
    if (!id) continue;
    const LayerInfo* info = tech.get_layer_info(*id);
    // A function is applied only while the layer's kind is unspecified, and the via loop above
    // runs first.
    if (info && info->kind.is_unspecified()) tech.set_layer_kind(*id, LayerKind::function(std::move(f.function)));
  }

  std::unordered_map<std::string, uint32_t> name_counts;
  for (RuleDeclDto& d : record.rules) {
    auto shape = rule_shape(d, table);
    if (!shape) return Err(std::move(shape).error());
    // The tuple's comment, when present, replaces the generated name; repeats of a name get a
    // count, so three unnamed M1 width rules become minWidth.M1, minWidth.M1_2 and minWidth.M1_3.
    std::string base = d.name ? std::move(*d.name) : std::move(shape.value().base_name);
    uint32_t& count = name_counts[base];
    ++count;
    std::string name = count == 1 ? base : fmt::format("{}_{}", base, count);
    DRCRule rule{std::move(name), "", shape.value().kind, shape.value().scope, Severity::Error};
    // A rejected insertion ends the translation with the rule error's display text.
    if (auto s = tech.insert_rule(std::move(rule), kRuleOriginTechFile); !s) {
      return Err(entry(display_text(s.error())));
    }
  }

  for (const ElectricalDeclDto& e : record.electrical) {
    const LayerId* id = find(table, e.layer);
    if (!id) continue;
    // The layer record holds resistances only: a capacitance (areaCap,
    // fringeCap, edgeCapacitance, ...) is left out rather than misread as
    // one; every other word (sheetRes, Rsh, ...) names a sheet resistance.
    if (names_a_capacitance(e.kind)) continue;
    // Only the exact word contactRes selects a contact resistance.
    tech.add_electrical_param(
        *id, e.kind == "contactRes" ? ElectricalKind::ContactResistance : ElectricalKind::SheetResistance, e.value);
  }

  return tech;
}

}  // namespace vemra::tech_file
