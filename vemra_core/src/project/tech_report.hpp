// Texts for people about a technology and its rules. Technology::report and
// Technology::summary are defined beside these helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/rule.hpp"
#include "technology/technology.hpp"

namespace vemra {

// Kind names of the reports: "MinWidth", ..., "MinAngle" for Angle, "MinArea".
const char* rule_kind_label(RuleKind::Tag tag);
// "100 DBU", "45°" for Angle, "5000 DBU²" for MinArea.
std::string rule_value_text(const RuleKind& kind);
// "E" or "W".
const char* severity_letter(Severity s);

// Layer name by layer number: the name of the defined layer with the lowest
// datatype of each number.
std::unordered_map<uint16_t, std::string> layer_names_by_number(const Technology& tech);

// The rules sorted by name (byte-wise, stable) as a box-drawn table with the
// columns Rule, Kind, Layer, Value, Sev; unknown layer numbers show "?".
// Header cells are bold when `bold_header`. Cells wrap to fit `width`
// display columns when one is given; without it the width is unlimited, so
// the text never depends on the environment.
std::string format_rules_table(const std::vector<DRCRule>& rules,
                               const std::unordered_map<uint16_t, std::string>& names_by_number, bool bold_header,
                               std::optional<size_t> width = std::nullopt);

}  // namespace vemra
