/*
 * Tests the rule vocabulary: the display and debug text of every RuleKind, Severity, RuleScope and
 * DrcError variant, and the threshold accessors that keep length limits apart from area limits. It
 * also checks that a RuleEntry is copied by value, how an error turns into a Diagnostic, and that
 * panic_with throws an InternalStop whose message is the rendered report.
 */
#include "rules/rule.hpp"

#include <gtest/gtest.h>

#include <string>

#include "errors/diagnostic.hpp"

namespace vemra {
namespace {

struct KindCase {
  RuleKind kind;
  const char* display;
  const char* debug;
};

// Debug texts come in two forms. Length kinds use the tuple form such as MinWidth(100), while grid
// and angle use named fields.
TEST(RuleKind, display_and_debug_texts_of_every_kind) {
  const KindCase cases[] = {
      {RuleKind::min_width(100), "minimum width (100 DBU)", "MinWidth(100)"},
      {RuleKind::min_spacing(0), "minimum spacing (0 DBU)", "MinSpacing(0)"},
      {RuleKind::min_enclosure(20), "minimum enclosure (20 DBU)", "MinEnclosure(20)"},
      {RuleKind::grid_alignment(5), "grid alignment (5 DBU)", "GridAlignment { grid_dbu: 5 }"},
      {RuleKind::angle(45), "angle (45° multiples)", "Angle { multiple: 45 }"},
      {RuleKind::min_notch(4294967295u), "minimum notch (4294967295 DBU)", "MinNotch(4294967295)"},
      // A 64-bit area must not wrap at 32 bits.
      {RuleKind::min_area(5000000000ull), "minimum area (5000000000 DBU²)", "MinArea(5000000000)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_text(c.kind), c.display);
    EXPECT_EQ(debug_text(c.kind), c.debug);
  }
}

TEST(RuleKind, threshold_accessors_separate_lengths_from_areas) {
  // threshold gives the limit of any length kind, and threshold_if gives it only when the tag
  // matches. area is set only for MinArea, whose threshold stays empty even when asked with its
  // own tag.
  EXPECT_EQ(RuleKind::min_spacing(7).threshold(), 7u);
  EXPECT_EQ(RuleKind::min_spacing(7).threshold_if(RuleKind::Tag::MinSpacing), 7u);
  EXPECT_EQ(RuleKind::min_spacing(7).threshold_if(RuleKind::Tag::MinWidth), std::nullopt);
  EXPECT_EQ(RuleKind::min_spacing(7).area(), std::nullopt);
  EXPECT_EQ(RuleKind::min_area(5000000000ull).threshold(), std::nullopt);
  EXPECT_EQ(RuleKind::min_area(5000000000ull).threshold_if(RuleKind::Tag::MinArea), std::nullopt);
  EXPECT_EQ(RuleKind::min_area(5000000000ull).area(), 5000000000ull);
}

TEST(Severity, display_is_lower_case_and_values_are_counts) {
  EXPECT_STREQ(display_text(Severity::Error), "error");
  EXPECT_STREQ(display_text(Severity::Warning), "warning");
  EXPECT_STREQ(debug_text(Severity::Error), "Error");
  EXPECT_STREQ(debug_text(Severity::Warning), "Warning");
  // The underlying values are fixed, with Warning below Error.
  EXPECT_EQ(static_cast<int>(Severity::Warning), 0);
  EXPECT_EQ(static_cast<int>(Severity::Error), 1);
}

TEST(RuleScope, debug_texts_and_equality_ignore_the_unused_layer) {
  // Scope debug text nests the debug form of LayerId.
  EXPECT_EQ(debug_text(RuleScope::intra({3, 0})), "IntraLayer(LayerId { layer: 3, datatype: 0 })");
  EXPECT_EQ(debug_text(RuleScope::inter({1, 0}, {2, 0})),
            "InterLayer { layer: LayerId { layer: 1, datatype: 0 }, other: LayerId { layer: 2, datatype: 0 } }");
  EXPECT_EQ(RuleScope::inter({1, 0}, {2, 0}).other(), (LayerId{2, 0}));
  EXPECT_EQ(RuleScope::intra({1, 0}).other(), std::nullopt);
  // An intra scope differs from every inter scope, even one with the same first layer and a 0/0
  // other layer. Inter scopes are ordered, so swapping the two layers gives an unequal scope.
  EXPECT_NE(RuleScope::intra({1, 0}), RuleScope::inter({1, 0}, {0, 0}));
  EXPECT_NE(RuleScope::inter({1, 0}, {2, 0}), RuleScope::inter({2, 0}, {1, 0}));
}

TEST(RuleEntry, copies_are_deep_and_independent) {
  // The origin is the tech-file constant, which the copy later shows to equal 0.
  RuleEntry e{DRCRule{"m1.w", "desc", RuleKind::min_width(100), RuleScope::intra({1, 0}), Severity::Warning}, true,
              kRuleOriginTechFile};
  RuleEntry copy = e;
  // Changing the copy's name and enabled flag leaves the original as it was, so the entry holds
  // its rule by value.
  copy.rule.name += "x";
  copy.enabled = false;
  EXPECT_EQ(e.rule.name, "m1.w");
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(copy.origin, 0);
}

struct ErrorCase {
  DrcError error;
  const char* display;
  const char* debug;
  const char* code;
  std::optional<std::string> help;
};

TEST(DrcError, display_debug_code_and_help_of_every_variant) {
  // Help text of ShapeRejected, with a line break before the example call. Its byte length is
  // checked after the table.
  const std::string shape_help =
      "Use `add_shape_relative` to place the shape so spacing/enclosure rules are satisfied by construction:\n"
      "  cell.add_shape_relative(layer, anchor=existing_shape, size=(w, h), side=Side.RIGHT, align=Align.CENTER, "
      "gap=min_spacing)";
  // Display texts quote user names as given, while debug texts escape embedded quotes, as
  // DuplicateRuleName shows. Only InternalInvariant and ShapeRejected carry help, and
  // InternalInvariant's help repeats the context.
  const ErrorCase cases[] = {
      {DrcError::ScopeMismatch{RuleKind::min_enclosure(20), RuleScope::intra({3, 0})},
       "The rule type 'MinEnclosure(20)' cannot be applied to the scope 'IntraLayer(LayerId { layer: 3, datatype: 0 "
       "})'",
       "ScopeMismatch { kind: MinEnclosure(20), scope: IntraLayer(LayerId { layer: 3, datatype: 0 }) }",
       "drc::scope_mismatch", std::nullopt},
      {DrcError::MissingField{"r1", "layer"}, "Cannot create rule 'r1': the field 'layer' is required",
       "MissingField { name: \"r1\", field: \"layer\" }", "drc::missing_field", std::nullopt},
      {DrcError::LayerNotFound{"top", {4, 1}},
       "Cell 'top' cannot be checked: layer LayerId { layer: 4, datatype: 1 } contains no geometry",
       "LayerNotFound { cell: \"top\", layer: LayerId { layer: 4, datatype: 1 } }", "drc::layer_not_found",
       std::nullopt},
      {DrcError::DuplicateRuleName{"a\"b"}, "duplicate DRC rule name: 'a\"b'", "DuplicateRuleName { name: \"a\\\"b\" }",
       "drc::duplicate_rule_name", std::nullopt},
      {DrcError::UnknownRule{"via1.enc"}, "unknown DRC rule: 'via1.enc'", "UnknownRule { name: \"via1.enc\" }",
       "drc::unknown_rule", std::nullopt},
      {DrcError::InternalInvariant{"cache missing"}, "DRC internal invariant violated: cache missing",
       "InternalInvariant { context: \"cache missing\" }", "drc::internal_invariant",
       "This is a bug in the DRC engine, not your layout or rules.\nContext: cache missing"},
      {DrcError::ShapeRejected{"top", {1, 0}},
       "shape rejected on layer LayerId { layer: 1, datatype: 0 } in cell 'top': violates DRC constraints",
       "ShapeRejected { cell: \"top\", layer: LayerId { layer: 1, datatype: 0 } }", "drc::shape_rejected", shape_help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(display_text(c.error), c.display);
    EXPECT_EQ(debug_text(c.error), c.debug);
    EXPECT_STREQ(diagnostic_code(c.error), c.code);
    EXPECT_EQ(diagnostic_help(c.error), c.help);
  }
  EXPECT_EQ(shape_help.size(), 224u);
}

TEST(DrcError, diagnostic_has_code_message_and_help_but_no_severity_or_labels) {
  // The conversion fills message, code and help only. Severity, labels, source and related stay
  // empty.
  const Diagnostic d = to_diagnostic(DrcError(DrcError::UnknownRule{"x"}));
  EXPECT_EQ(d.message, "unknown DRC rule: 'x'");
  EXPECT_EQ(d.code, "drc::unknown_rule");
  EXPECT_EQ(d.help, std::nullopt);
  EXPECT_EQ(d.severity, std::nullopt);
  EXPECT_TRUE(d.labels.empty());
  EXPECT_EQ(d.source, std::nullopt);
  EXPECT_TRUE(d.related.empty());
}

TEST(DrcError, panic_with_internal_invariant_stops_with_the_rendered_report) {
  try {
    // panic_with must not return. The InternalStop it throws holds the code, the display text and
    // the help's context line.
    panic_with(DrcError(DrcError::InternalInvariant{"stale target missing"}));
    FAIL() << "panic_with returned";
  } catch (const InternalStop& s) {
    EXPECT_NE(s.message().find("drc::internal_invariant"), std::string::npos);
    EXPECT_NE(s.message().find("DRC internal invariant violated: stale target missing"), std::string::npos);
    EXPECT_NE(s.message().find("Context: stale target missing"), std::string::npos);
  }
}

}  // namespace
}  // namespace vemra
