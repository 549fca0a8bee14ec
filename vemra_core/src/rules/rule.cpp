/*
 * Turns rule kinds, severities, scopes and rule-engine errors into text. Each function switches on
 * a tag or visits the error variant. The debug forms nest, so a scope's text embeds its LayerId
 * texts and a ScopeMismatch embeds both the kind and the scope. to_diagnostic gathers one error's
 * display text, code and help into a Diagnostic.
 */
#include "rules/rule.hpp"

#include <fmt/format.h>

#include <iterator>

#include "util/text.hpp"

namespace vemra {

namespace {

// Merges several lambdas into one callable with overloaded operator(), so std::visit picks the
// branch whose parameter type matches the active DrcError alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduction guide so that Overloaded{lambda, ...} deduces its base classes from the lambdas given.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string display_text(const RuleKind& kind) {
  // Every kind's threshold is read as the 64-bit value, so a MinArea threshold keeps all its bits.
  // For example, min_width(100) gives "minimum width (100 DBU)".
  const uint64_t v = kind.value();
  switch (kind.tag()) {
    case RuleKind::Tag::MinWidth:
      return fmt::format("minimum width ({} DBU)", v);
    case RuleKind::Tag::MinSpacing:
      return fmt::format("minimum spacing ({} DBU)", v);
    case RuleKind::Tag::MinEnclosure:
      return fmt::format("minimum enclosure ({} DBU)", v);
    case RuleKind::Tag::GridAlignment:
      return fmt::format("grid alignment ({} DBU)", v);
    case RuleKind::Tag::Angle:
      return fmt::format("angle ({}° multiples)", v);
    case RuleKind::Tag::MinNotch:
      return fmt::format("minimum notch ({} DBU)", v);
    case RuleKind::Tag::MinArea:
      return fmt::format("minimum area ({} DBU²)", v);
  }
  // Reached only for a tag value outside the seven enumerators, such as one cast from a raw byte.
  stop_unreachable("rule kind tag out of range");
}

const char* variant_name(RuleKind::Tag tag) {
  switch (tag) {
    case RuleKind::Tag::MinWidth:
      return "MinWidth";
    case RuleKind::Tag::MinSpacing:
      return "MinSpacing";
    case RuleKind::Tag::MinEnclosure:
      return "MinEnclosure";
    case RuleKind::Tag::GridAlignment:
      return "GridAlignment";
    case RuleKind::Tag::Angle:
      return "Angle";
    case RuleKind::Tag::MinNotch:
      return "MinNotch";
    case RuleKind::Tag::MinArea:
      return "MinArea";
  }
  stop_unreachable("rule kind tag out of range");
}

std::string debug_text(const RuleKind& kind) {
  const uint64_t v = kind.value();
  switch (kind.tag()) {
    case RuleKind::Tag::MinWidth:
      return fmt::format("MinWidth({})", v);
    case RuleKind::Tag::MinSpacing:
      return fmt::format("MinSpacing({})", v);
    case RuleKind::Tag::MinEnclosure:
      return fmt::format("MinEnclosure({})", v);
    case RuleKind::Tag::GridAlignment:
      // GridAlignment and Angle print a named field, while the other kinds print a bare value.
      // Doubled braces are fmt's escape for literal braces, so grid_alignment(5) gives
      // "GridAlignment { grid_dbu: 5 }".
      return fmt::format("GridAlignment {{ grid_dbu: {} }}", v);
    case RuleKind::Tag::Angle:
      return fmt::format("Angle {{ multiple: {} }}", v);
    case RuleKind::Tag::MinNotch:
      return fmt::format("MinNotch({})", v);
    case RuleKind::Tag::MinArea:
      return fmt::format("MinArea({})", v);
  }
  stop_unreachable("rule kind tag out of range");
}

const char* display_text(Severity s) {
  // Any value other than Error, including one outside the enumerators, reads as "warning".
  return s == Severity::Error ? "error" : "warning";
}

const char* debug_text(Severity s) {
  return s == Severity::Error ? "Error" : "Warning";
}

std::string debug_text(const RuleScope& scope) {
  // Whether a second layer is present picks the form, so the unused other layer of an intra scope
  // never appears.
  if (auto other = scope.other()) {
    return fmt::format("InterLayer {{ layer: {}, other: {} }}", debug_text(scope.layer()), debug_text(*other));
  }
  return fmt::format("IntraLayer({})", debug_text(scope.layer()));
}

std::string display_text(const DrcError& e) {
  // With Overloaded, every DrcError alternative needs a matching lambda here, or the std::visit
  // call does not compile.
  return std::visit(
      Overloaded{
          [](const DrcError::ScopeMismatch& v) {
            return fmt::format("The rule type '{}' cannot be applied to the scope '{}'", debug_text(v.kind),
                               debug_text(v.scope));
          },
          [](const DrcError::MissingField& v) {
            return fmt::format("Cannot create rule '{}': the field '{}' is required", v.name, v.field);
          },
          [](const DrcError::LayerNotFound& v) {
            return fmt::format("Cell '{}' cannot be checked: layer {} contains no geometry", v.cell,
                               debug_text(v.layer));
          },
          [](const DrcError::DuplicateRuleName& v) { return fmt::format("duplicate DRC rule name: '{}'", v.name); },
          [](const DrcError::UnknownRule& v) { return fmt::format("unknown DRC rule: '{}'", v.name); },
          [](const DrcError::InternalInvariant& v) {
            return fmt::format("DRC internal invariant violated: {}", v.context);
          },
          [](const DrcError::ShapeRejected& v) {
            return fmt::format("shape rejected on layer {} in cell '{}': violates DRC constraints", debug_text(v.layer),
                               v.cell);
          },
      },
      e.value);
}

std::string debug_text(const DrcError& e) {
  return std::visit(
      Overloaded{
          [](const DrcError::ScopeMismatch& v) {
            return fmt::format("ScopeMismatch {{ kind: {}, scope: {} }}", debug_text(v.kind), debug_text(v.scope));
          },
          [](const DrcError::MissingField& v) {
            // quoted wraps the free texts (names, fields, cells, contexts), while kinds, scopes
            // and layers use their own debug forms.
            return fmt::format("MissingField {{ name: {}, field: {} }}", quoted(v.name), quoted(v.field));
          },
          [](const DrcError::LayerNotFound& v) {
            return fmt::format("LayerNotFound {{ cell: {}, layer: {} }}", quoted(v.cell), debug_text(v.layer));
          },
          [](const DrcError::DuplicateRuleName& v) {
            return fmt::format("DuplicateRuleName {{ name: {} }}", quoted(v.name));
          },
          [](const DrcError::UnknownRule& v) { return fmt::format("UnknownRule {{ name: {} }}", quoted(v.name)); },
          [](const DrcError::InternalInvariant& v) {
            return fmt::format("InternalInvariant {{ context: {} }}", quoted(v.context));
          },
          [](const DrcError::ShapeRejected& v) {
            return fmt::format("ShapeRejected {{ cell: {}, layer: {} }}", quoted(v.cell), debug_text(v.layer));
          },
      },
      e.value);
}

const char* diagnostic_code(const DrcError& e) {
  // The table is indexed by the variant's alternative index, so its entries must stay in the same
  // order as the alternatives of DrcError::Variant.
  static constexpr const char* kCodes[] = {
      "drc::scope_mismatch", "drc::missing_field",      "drc::layer_not_found", "drc::duplicate_rule_name",
      "drc::unknown_rule",   "drc::internal_invariant", "drc::shape_rejected",
  };
  // This checks only the count: a reordered alternative would still compile but would get another
  // alternative's code.
  static_assert(std::size(kCodes) == std::variant_size_v<DrcError::Variant>);
  return kCodes[e.value.index()];
}

std::optional<std::string> diagnostic_help(const DrcError& e) {
  if (auto v = e.get_if<DrcError::InternalInvariant>()) {
    return fmt::format("This is a bug in the DRC engine, not your layout or rules.\nContext: {}", v->context);
  }
  if (e.get_if<DrcError::ShapeRejected>()) {
    return std::string(
        "Use `add_shape_relative` to place the shape so spacing/enclosure rules are satisfied by construction:\n"
        "  cell.add_shape_relative(layer, anchor=existing_shape, size=(w, h), side=Side.RIGHT, "
        "align=Align.CENTER, gap=min_spacing)");
  }
  return std::nullopt;
}

Diagnostic to_diagnostic(const DrcError& e) {
  // Message, code and help all come from the same error, so the code matches the alternative that
  // the message describes.
  return error_diagnostic(display_text(e), diagnostic_code(e), diagnostic_help(e));
}

}  // namespace vemra
