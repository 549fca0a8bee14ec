// The vocabulary of design rules: kinds with thresholds, severities, scopes,
// named rules, rule-table entries, and the rule engine's error type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "errors/diagnostic.hpp"
#include "rules/layer_id.hpp"

namespace vemra {

// Kind of a rule and its threshold. Lengths are unsigned 32-bit DBU, the
// angle multiple is in degrees, the area is unsigned 64-bit DBU².
class RuleKind {
 public:
  enum class Tag : uint8_t { MinWidth, MinSpacing, MinEnclosure, GridAlignment, Angle, MinNotch, MinArea };

  constexpr RuleKind() = default;  // MinWidth(0)
  static constexpr RuleKind min_width(uint32_t dbu) { return RuleKind(Tag::MinWidth, dbu); }
  static constexpr RuleKind min_spacing(uint32_t dbu) { return RuleKind(Tag::MinSpacing, dbu); }
  static constexpr RuleKind min_enclosure(uint32_t dbu) { return RuleKind(Tag::MinEnclosure, dbu); }
  static constexpr RuleKind grid_alignment(uint32_t grid_dbu) { return RuleKind(Tag::GridAlignment, grid_dbu); }
  static constexpr RuleKind angle(uint32_t multiple) { return RuleKind(Tag::Angle, multiple); }
  static constexpr RuleKind min_notch(uint32_t dbu) { return RuleKind(Tag::MinNotch, dbu); }
  static constexpr RuleKind min_area(uint64_t dbu2) { return RuleKind(Tag::MinArea, dbu2); }

  constexpr Tag tag() const { return tag_; }
  // The threshold of any kind, widened to 64 bits.
  constexpr uint64_t value() const { return value_; }
  // The 32-bit threshold; nothing for MinArea.
  constexpr std::optional<uint32_t> threshold() const {
    if (tag_ == Tag::MinArea) return std::nullopt;
    return static_cast<uint32_t>(value_);
  }
  // The 32-bit threshold when the kind is `t` (never for MinArea).
  constexpr std::optional<uint32_t> threshold_if(Tag t) const {
    if (tag_ != t) return std::nullopt;
    return threshold();
  }
  // The area of a MinArea rule; nothing for the other kinds.
  constexpr std::optional<uint64_t> area() const {
    if (tag_ != Tag::MinArea) return std::nullopt;
    return value_;
  }

  friend constexpr bool operator==(const RuleKind&, const RuleKind&) = default;

 private:
  constexpr RuleKind(Tag tag, uint64_t value) : tag_(tag), value_(value) {}
  Tag tag_ = Tag::MinWidth;
  uint64_t value_ = 0;
};

// "minimum width (100 DBU)", "angle (45° multiples)", "minimum area (5 DBU²)", ...
std::string display_text(const RuleKind& kind);
// "MinWidth(100)", "GridAlignment { grid_dbu: 5 }", "Angle { multiple: 45 }"
// "MinWidth", ..., "Angle", ...: the variant name of a rule kind.
const char* variant_name(RuleKind::Tag tag);
std::string debug_text(const RuleKind& kind);

// The numeric values are relied on: an error count is the sum of severities.
enum class Severity : uint8_t { Warning = 0, Error = 1 };

// "warning" / "error"
const char* display_text(Severity s);
// "Warning" / "Error"
const char* debug_text(Severity s);

// The layer or pair of layers a rule binds. For MinEnclosure the first layer
// encloses the second; for MinSpacing the pair is unordered.
class RuleScope {
 public:
  enum class Tag : uint8_t { IntraLayer, InterLayer };

  constexpr RuleScope() = default;  // IntraLayer(0/0)
  static constexpr RuleScope intra(LayerId layer) { return RuleScope(Tag::IntraLayer, layer, LayerId{}); }
  static constexpr RuleScope inter(LayerId layer, LayerId other) { return RuleScope(Tag::InterLayer, layer, other); }

  constexpr Tag tag() const { return tag_; }
  constexpr bool is_intra() const { return tag_ == Tag::IntraLayer; }
  constexpr bool is_inter() const { return tag_ == Tag::InterLayer; }
  // The only layer, or the first of the pair.
  constexpr LayerId layer() const { return layer_; }
  // The second layer of an inter-layer scope; nothing for intra-layer.
  constexpr std::optional<LayerId> other() const {
    if (tag_ != Tag::InterLayer) return std::nullopt;
    return other_;
  }

  friend constexpr bool operator==(const RuleScope& a, const RuleScope& b) {
    return a.tag_ == b.tag_ && a.layer_ == b.layer_ && (a.tag_ == Tag::IntraLayer || a.other_ == b.other_);
  }

 private:
  constexpr RuleScope(Tag tag, LayerId layer, LayerId other) : tag_(tag), layer_(layer), other_(other) {}
  Tag tag_ = Tag::IntraLayer;
  LayerId layer_{};
  LayerId other_{};  // meaningful only for InterLayer
};

// "IntraLayer(LayerId { layer: 3, datatype: 0 })" or
// "InterLayer { layer: LayerId { ... }, other: LayerId { ... } }"
std::string debug_text(const RuleScope& scope);

// One named design rule. Any combination of kind and scope is accepted here;
// the checker decides which it honours.
struct DRCRule {
  std::string name;
  std::string description;
  RuleKind kind;
  RuleScope scope;
  Severity severity = Severity::Error;

  friend bool operator==(const DRCRule&, const DRCRule&) = default;
};

// Where a rule-table entry came from. Recorded and copied, never read.
inline constexpr uint8_t kRuleOriginTechFile = 0;
inline constexpr uint8_t kRuleOriginAddRule = 2;

// One element of a technology's rule table.
struct RuleEntry {
  DRCRule rule;
  bool enabled = true;
  uint8_t origin = kRuleOriginAddRule;

  friend bool operator==(const RuleEntry&, const RuleEntry&) = default;
};

// The rule engine's error. Fixed texts (`field`, `context`) must be string
// literals or otherwise outlive every copy of the error.
struct DrcError {
  struct ScopeMismatch {
    RuleKind kind;
    RuleScope scope;
  };
  struct MissingField {
    std::string name;
    std::string_view field;
  };
  struct LayerNotFound {
    std::string cell;
    LayerId layer;
  };
  struct DuplicateRuleName {
    std::string name;
  };
  struct UnknownRule {
    std::string name;
  };
  struct InternalInvariant {
    std::string_view context;
  };
  struct ShapeRejected {
    std::string cell;
    LayerId layer;
  };

  using Variant = std::variant<ScopeMismatch, MissingField, LayerNotFound, DuplicateRuleName, UnknownRule,
                               InternalInvariant, ShapeRejected>;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> DrcError(V&& v) : value(std::forward<V>(v)) {}

  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value);
  }

  Variant value;
};

// The texts users read, e.g. "unknown DRC rule: 'via1.enc'".
std::string display_text(const DrcError& e);
// Structural form with quoted texts: UnknownRule { name: "via1.enc" }
std::string debug_text(const DrcError& e);
// "drc::unknown_rule", ...
const char* diagnostic_code(const DrcError& e);
// Only InternalInvariant and ShapeRejected have a help text.
std::optional<std::string> diagnostic_help(const DrcError& e);
// Code, message and help; no severity (rendered as an error), labels or source.
Diagnostic to_diagnostic(const DrcError& e);

}  // namespace vemra
