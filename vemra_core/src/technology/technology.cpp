/*
 * Implements the Technology's rule table and layer records. Rules live in a vector with a
 * name-to-position index, and each successful change raises the rules version. The min_* queries
 * scan the enabled entries for the largest matching threshold. Layers live in a map keyed by
 * LayerId, with name and abbreviation indexes that the layer setters fill and layer_id reads.
 */
#include "technology/technology.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vemra {

const char* name_of(FillStyle f) {
  switch (f) {
    case FillStyle::Solid:
      return "Solid";
    case FillStyle::NoFill:
      return "NoFill";
    case FillStyle::Diagonal:
      return "Diagonal";
    case FillStyle::DiagonalBack:
      return "DiagonalBack";
    case FillStyle::Horizontal:
      return "Horizontal";
    case FillStyle::Vertical:
      return "Vertical";
  }
  stop_unreachable("fill style out of range");
}

const char* name_of(ElectricalKind k) {
  return k == ElectricalKind::SheetResistance ? "SheetResistance" : "ContactResistance";
}

Status<DrcError> Technology::insert_rule(DRCRule rule, uint8_t origin) {
  // The duplicate check runs before any change, so a rejected rule leaves the table, the index and
  // the version untouched.
  if (rule_index_.contains(rule.name)) return Err(DrcError(DrcError::DuplicateRuleName{rule.name}));
  // The size before push_back is the new entry's position; for example, the fourth rule gets 3.
  rule_index_.emplace(rule.name, rules_.size());
  rules_.push_back(RuleEntry{std::move(rule), true, origin});
  ++rules_version_;
  return Unit{};
}

Status<DrcError> Technology::set_enabled(std::string_view name, bool enabled) {
  // The index is keyed by std::string, so the view is copied into a key for the lookup.
  auto it = rule_index_.find(std::string(name));
  if (it == rule_index_.end()) return Err(DrcError(DrcError::UnknownRule{std::string(name)}));
  rules_[it->second].enabled = enabled;
  ++rules_version_;
  return Unit{};
}

Status<DrcError> Technology::enable_rule(std::string_view name) {
  return set_enabled(name, true);
}

Status<DrcError> Technology::disable_rule(std::string_view name) {
  return set_enabled(name, false);
}

namespace {

template <class Match>
std::optional<uint32_t> largest_threshold(const std::vector<RuleEntry>& rules, RuleKind::Tag tag, Match match) {
  std::optional<uint32_t> best;
  for (const RuleEntry& e : rules) {
    if (!e.enabled) continue;
    auto v = e.rule.kind.threshold_if(tag);
    if (!v || !match(e.rule.scope)) continue;
    if (!best || *v > *best) best = v;
  }
  return best;
}

}  // namespace

std::optional<uint32_t> Technology::min_width(LayerId layer) const {
  return largest_threshold(rules_, RuleKind::Tag::MinWidth,
                           [&](const RuleScope& s) { return s.layer() == layer || s.other() == layer; });
}

std::optional<uint32_t> Technology::min_spacing(LayerId a, LayerId b) const {
  return largest_threshold(rules_, RuleKind::Tag::MinSpacing, [&](const RuleScope& s) {
    // An intra spacing rule applies only within one layer. For a = (1,0) and b = (2,0), an intra
    // rule on (1,0) does not match.
    if (s.is_intra()) return a == b && s.layer() == a;
    return (s.layer() == a && s.other() == b) || (s.layer() == b && s.other() == a);
  });
}

std::optional<uint32_t> Technology::min_enclosure(LayerId outer, LayerId inner) const {
  return largest_threshold(rules_, RuleKind::Tag::MinEnclosure, [&](const RuleScope& s) {
    return s.is_inter() && s.layer() == outer && s.other() == inner;
  });
}

void Technology::add_layer_def(LayerId id, std::string name, LayerStyle style) {
  // operator[] creates a default record for a new id, so a first definition starts with no
  // parameters, abbreviation or purpose, and an unspecified kind.
  LayerInfo& info = layers_[id];  // a new record starts with the defaults
  // name is copied here before the next line moves it into the index; swapping the two lines would
  // leave the definition without its name.
  info.def = LayerDef{name, std::move(style)};
  // insert_or_assign points the name at this layer even when another layer held it, and that layer
  // keeps its own definition name.
  layer_names_.insert_or_assign(std::move(name), id);
}

LayerInfo* Technology::find_layer(LayerId id) {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : &it->second;
}

const LayerDef* Technology::get_layer_def(LayerId id) const {
  const LayerInfo* info = get_layer_info(id);
  return info ? &info->def : nullptr;
}

const LayerInfo* Technology::get_layer_info(LayerId id) const {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : &it->second;
}

void Technology::set_layer_kind(LayerId id, LayerKind kind) {
  if (LayerInfo* info = find_layer(id)) info->kind = std::move(kind);
}

void Technology::set_layer_abbrev(LayerId id, std::string abbrev) {
  LayerInfo* info = find_layer(id);
  if (!info) return;
  info->abbrev = abbrev;
  layer_abbrevs_.insert_or_assign(std::move(abbrev), id);
}

void Technology::set_layer_purpose(LayerId id, std::string purpose) {
  if (LayerInfo* info = find_layer(id)) info->purpose = std::move(purpose);
}

void Technology::add_electrical_param(LayerId id, ElectricalKind kind, double value) {
  if (LayerInfo* info = find_layer(id)) info->electrical.push_back({kind, value});
}

std::vector<std::pair<LayerId, const LayerDef*>> Technology::iter_layer_defs() const {
  std::vector<std::pair<LayerId, const LayerDef*>> out;
  out.reserve(layers_.size());
  for (const auto& [id, info] : layers_) out.emplace_back(id, &info.def);
  return out;
}

std::vector<ViaStack> Technology::iter_vias() const {
  std::vector<ViaStack> out;
  for (const auto& [id, info] : layers_) {
    // Each triple is (bottom, this cut layer, top), taken from the layers stored in the via kind.
    if (const auto* via = info.kind.as_via()) out.push_back({via->bottom, id, via->top});
  }
  return out;
}

std::vector<std::pair<LayerId, ElectricalParameter>> Technology::iter_electrical_params() const {
  std::vector<std::pair<LayerId, ElectricalParameter>> out;
  for (const auto& [id, info] : layers_) {
    for (const ElectricalParameter& p : info.electrical) out.emplace_back(id, p);
  }
  return out;
}

std::optional<LayerId> Technology::layer_id(std::string_view name_or_abbrev) const {
  const std::string key(name_or_abbrev);
  // Names are tried before abbreviations, so a text that is one layer's name and another layer's
  // abbreviation gives the named layer.
  if (auto it = layer_names_.find(key); it != layer_names_.end()) return it->second;
  if (auto it = layer_abbrevs_.find(key); it != layer_abbrevs_.end()) return it->second;
  return std::nullopt;
}

std::optional<LayerId> Technology::layer_id(uint16_t layer_number) const {
  // Only datatype 0 is tried: if only (5,1) is defined, 5 gives nothing.
  const LayerId id{layer_number, 0};
  if (layers_.contains(id)) return id;
  return std::nullopt;
}

std::string Technology::layer_label(LayerId id) const {
  if (const LayerDef* def = get_layer_def(id)) return def->name;
  // For example, an undefined (7,2) gives "L7:2".
  return fmt::format("L{}:{}", id.layer, id.datatype);
}

std::optional<std::string_view> Technology::layer_abbrev(LayerId id) const {
  const LayerInfo* info = get_layer_info(id);
  if (!info || !info->abbrev) return std::nullopt;
  return std::string_view(*info->abbrev);
}

}  // namespace vemra
