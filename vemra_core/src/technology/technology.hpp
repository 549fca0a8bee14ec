// A fabrication process: layer records, the rule table, the database unit
// and the manufacturing grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "rules/layer_id.hpp"
#include "rules/rule.hpp"
#include "util/result.hpp"

namespace vemra {

// Fill patterns; the position in this order is the value scripts see.
enum class FillStyle : uint8_t { Solid, NoFill, Diagonal, DiagonalBack, Horizontal, Vertical };

// "Solid", "NoFill", ...
const char* name_of(FillStyle f);

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct LayerStyle {
  std::string name;
  Rgba color;
  bool visible = true;
  FillStyle fill = FillStyle::Solid;

  friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

// The part of a layer record that add_layer_def sets.
struct LayerDef {
  std::string name;
  LayerStyle style;

  friend bool operator==(const LayerDef&, const LayerDef&) = default;
};

enum class ElectricalKind : uint8_t { SheetResistance, ContactResistance };

// "SheetResistance" / "ContactResistance"
const char* name_of(ElectricalKind k);

struct ElectricalParameter {
  ElectricalKind kind = ElectricalKind::SheetResistance;
  double value = 0.0;

  friend bool operator==(const ElectricalParameter&, const ElectricalParameter&) = default;
};

// What a layer is: the cut layer of a via, a named function, or unspecified.
struct LayerKind {
  struct Via {
    LayerId bottom;
    LayerId top;
    friend bool operator==(const Via&, const Via&) = default;
  };
  struct Unspecified {
    friend bool operator==(const Unspecified&, const Unspecified&) = default;
  };
  struct Function {
    std::string name;
    friend bool operator==(const Function&, const Function&) = default;
  };

  std::variant<Via, Unspecified, Function> value = Unspecified{};

  static LayerKind via(LayerId bottom, LayerId top) { return {Via{bottom, top}}; }
  static LayerKind unspecified() { return {}; }
  static LayerKind function(std::string name) { return {Function{std::move(name)}}; }

  const Via* as_via() const { return std::get_if<Via>(&value); }
  const Function* as_function() const { return std::get_if<Function>(&value); }
  bool is_unspecified() const { return std::holds_alternative<Unspecified>(value); }

  friend bool operator==(const LayerKind&, const LayerKind&) = default;
};

// A technology's record of one layer.
struct LayerInfo {
  LayerDef def;
  std::vector<ElectricalParameter> electrical;  // insertion order
  std::optional<std::string> abbrev;
  std::optional<std::string> purpose;
  LayerKind kind;
};

// (bottom, via, top), as iter_vias yields them.
struct ViaStack {
  LayerId bottom;
  LayerId via;
  LayerId top;

  friend bool operator==(const ViaStack&, const ViaStack&) = default;
};

class Technology {
 public:
  using LayerMap = std::unordered_map<LayerId, LayerInfo>;

  // Empty name, no rules or layers, 1000 DBU per µm, grid 1 DBU, version 0.
  Technology() = default;

  // Set directly by their writers; nothing validates them.
  std::string name;
  uint32_t dbu_per_um = 1000;
  uint32_t drc_grid_dbu = 1;

  // --- rule table ---
  // Appends an enabled entry and raises the rules version; a name already in
  // the table (enabled or not, compared byte for byte) gives
  // DuplicateRuleName and changes nothing.
  Status<DrcError> insert_rule(DRCRule rule, uint8_t origin);
  Status<DrcError> add_rule(DRCRule rule) { return insert_rule(std::move(rule), kRuleOriginAddRule); }
  // Set the flag of the first entry of that name and raise the rules version,
  // even when the flag already had that value; UnknownRule otherwise.
  Status<DrcError> enable_rule(std::string_view name);
  Status<DrcError> disable_rule(std::string_view name);

  // In insertion order.
  const std::vector<RuleEntry>& rules() const { return rules_; }
  // Counts successful rule-table changes; never decreases.
  uint64_t rules_version() const { return rules_version_; }

  // Largest threshold among the enabled rules of one kind that match the
  // layers (whole LayerIds compared); nothing when none matches.
  // MinWidth: intra on `layer`, or inter with `layer` as either layer.
  std::optional<uint32_t> min_width(LayerId layer) const;
  // MinSpacing: intra on a when a == b, or inter on {a, b} in either order.
  std::optional<uint32_t> min_spacing(LayerId a, LayerId b) const;
  // MinEnclosure: inter with exactly (outer, inner).
  std::optional<uint32_t> min_enclosure(LayerId outer, LayerId inner) const;

  // --- layers ---
  // Defines the layer, or replaces the name and style of a defined one
  // (electrical parameters, abbreviation, purpose and kind stay). Indexes
  // the name (moving it from an older layer).
  void add_layer_def(LayerId id, std::string name, LayerStyle style);
  const LayerDef* get_layer_def(LayerId id) const;
  const LayerInfo* get_layer_info(LayerId id) const;
  // The setters below ignore an undefined layer.
  void set_layer_kind(LayerId id, LayerKind kind);
  // Also indexes the abbreviation (an old abbreviation stays indexed).
  void set_layer_abbrev(LayerId id, std::string abbrev);
  void set_layer_purpose(LayerId id, std::string purpose);
  void add_electrical_param(LayerId id, ElectricalKind kind, double value);

  // Every defined layer once, in map order (not fixed).
  const LayerMap& iter_layer_info() const { return layers_; }
  std::vector<std::pair<LayerId, const LayerDef*>> iter_layer_defs() const;
  // One triple per layer of kind Via, in map order.
  std::vector<ViaStack> iter_vias() const;
  // Layers in map order, each layer's parameters in insertion order.
  std::vector<std::pair<LayerId, ElectricalParameter>> iter_electrical_params() const;

  // A name or abbreviation: names first, then abbreviations, exact match.
  std::optional<LayerId> layer_id(std::string_view name_or_abbrev) const;
  // A bare layer number n: (n, 0) when exactly that layer is defined.
  std::optional<LayerId> layer_id(uint16_t layer_number) const;
  // The layer's own name when defined, else "L{layer}:{datatype}".
  std::string layer_label(LayerId id) const;
  // Nothing when the layer is undefined or has no abbreviation.
  std::optional<std::string_view> layer_abbrev(LayerId id) const;

  // --- reports (plain text; ANSI colour on request) ---
  // Header, overview of counts, and tables of layers, via stacks, active
  // rules and electrical parameters; ends with a thick rule, no line break.
  std::string report(bool color) const;
  // Header line and the overview of counts, without a trailing line break.
  std::string summary() const;

 private:
  LayerInfo* find_layer(LayerId id);
  Status<DrcError> set_enabled(std::string_view name, bool enabled);

  std::vector<RuleEntry> rules_;
  // Rule name -> position in rules_: names are unique, and a file can hold
  // many thousands of rules.
  std::unordered_map<std::string, size_t> rule_index_;
  LayerMap layers_;
  std::unordered_map<std::string, LayerId> layer_names_;
  std::unordered_map<std::string, LayerId> layer_abbrevs_;
  uint64_t rules_version_ = 0;
};

}  // namespace vemra
