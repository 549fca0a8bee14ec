/*
 * Builds the text views of a technology: a full sectioned report with optional color, a short
 * summary, and a boxed rules table drawn through TextTable. report and summary share count for the
 * per-category totals and header_values for the unit line. layer_names_by_number turns the bare
 * layer numbers in vias, rules and electrical parameters into names, with "?" for numbers it
 * lacks. Layers, vias and parameters are ordered by layer and then datatype, and rules by name, so
 * equal technologies print alike.
 */
#include "project/tech_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "project/table.hpp"
#include "util/text.hpp"

namespace vemra {

const char* rule_kind_label(RuleKind::Tag tag) {
  // Reports name the angle rule after what it limits.
  return tag == RuleKind::Tag::Angle ? "MinAngle" : variant_name(tag);
}

// Angles carry a degree sign, MinArea values carry square database units, and every other kind
// carries plain database units.
std::string rule_value_text(const RuleKind& kind) {
  switch (kind.tag()) {
    case RuleKind::Tag::Angle:
      return fmt::format("{}°", kind.value());
    case RuleKind::Tag::MinArea:
      return fmt::format("{} DBU²", kind.value());
    default:
      return fmt::format("{} DBU", kind.value());
  }
}

// Any severity other than Error prints as "W".
const char* severity_letter(Severity s) {
  return s == Severity::Error ? "E" : "W";
}

namespace {

// (layer number, name) per defined layer, by number and then datatype, so
// that equal inputs always print alike.
std::vector<std::pair<LayerId, std::string>> sorted_layer_names(const Technology& tech) {
  std::vector<std::pair<LayerId, std::string>> pairs;
  for (const auto& [id, info] : tech.iter_layer_info()) pairs.emplace_back(id, info.def.name);
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first.layer != b.first.layer ? a.first.layer < b.first.layer : a.first.datatype < b.first.datatype;
  });
  return pairs;
}

std::string name_or_unknown(const std::unordered_map<uint16_t, std::string>& names, uint16_t number) {
  auto it = names.find(number);
  return it == names.end() ? std::string("?") : it->second;
}

// Whole values print without decimals, others in their shortest exact form.
std::string compact_number(double v) {
  // Infinities and NaN fail isfinite and go to format_float; 3.0 prints as "3", while 2.5 goes to
  // format_float.
  if (std::isfinite(v) && std::trunc(v) == v) return format_fixed(v, 0);
  return format_float(v);
}

// Repeats the piece width times; width counts pieces, so rule_of("─", 80) spans 80 columns
// whatever its byte length.
std::string rule_of(const char* piece, size_t width) {
  std::string out;
  for (size_t i = 0; i < width; ++i) out += piece;
  return out;
}

struct Styles {
  const char* bold;
  const char* dim;
  const char* cyan;
  const char* yellow;
  const char* reset;
};

// kPlain holds empty strings, so the same format strings give uncolored text when report is called
// without color.
constexpr Styles kColor{"\x1b[1m", "\x1b[2m", "\x1b[36m", "\x1b[33m", "\x1b[0m"};
constexpr Styles kPlain{"", "", "", "", ""};

struct Counts {
  size_t layers = 0;
  size_t via_stacks = 0;
  size_t layer_kinds = 0;
  size_t active_rules = 0;
  size_t electrical = 0;
};

// layers counts every layer entry, with each datatype counted separately; via_stacks and
// layer_kinds count entries whose kind is a via or is specified; electrical sums each layer's
// parameters; active_rules counts only enabled rules.
Counts count(const Technology& tech) {
  Counts c;
  for (const auto& [id, info] : tech.iter_layer_info()) {
    ++c.layers;
    if (info.kind.as_via()) ++c.via_stacks;
    if (!info.kind.is_unspecified()) ++c.layer_kinds;
    c.electrical += info.electrical.size();
  }
  for (const RuleEntry& e : tech.rules()) c.active_rules += e.enabled ? 1 : 0;
  return c;
}

struct Header {
  std::string name;
  std::string nm;
  uint32_t grid;
  std::string um;
};

// nm is 1000 / dbu_per_um, so 1000 DBU per µm gives "1" and 4000 gives 0.25. The grid is shown in
// DBU and also divided by dbu_per_um for µm; for example, 5 DBU at 1000 is 0.005 µm.
Header header_values(const Technology& tech) {
  const double dbu = tech.dbu_per_um;
  return Header{quoted(tech.name.empty() ? std::string_view("<unnamed>") : std::string_view(tech.name)),
                compact_number(1000.0 / dbu), tech.drc_grid_dbu,
                format_fixed(static_cast<double>(tech.drc_grid_dbu) / dbu, 4)};
}

struct OverviewLine {
  size_t count;
  const char* label;
  const char* hint;
};

// This order is the print order. report skips zero counts, while summary always keeps the first
// line.
std::vector<OverviewLine> overview_lines(const Counts& c) {
  return {{c.layers, "layers", ".layers"},
          {c.via_stacks, "via stacks", "iter_vias()"},
          {c.layer_kinds, "layer kinds", ".layers[n].kind"},
          {c.active_rules, "active DRC rules", ".active_rules"},
          {c.electrical, "electrical params", "iter_electrical_params()"}};
}

}  // namespace

// The pairs arrive sorted and try_emplace keeps the first name per number, so each layer number
// maps to the name of its lowest datatype: entries (5, 0) "M1" and (5, 1) "M1pin" give 5 → "M1".
std::unordered_map<uint16_t, std::string> layer_names_by_number(const Technology& tech) {
  std::unordered_map<uint16_t, std::string> names;
  for (auto& [id, name] : sorted_layer_names(tech)) names.try_emplace(id.layer, std::move(name));
  return names;
}

// Each section appears only when its count is nonzero. The result starts with a blank line and
// ends on the thick rule with no final newline.
std::string Technology::report(bool color) const {
  const Styles& s = color ? kColor : kPlain;
  const std::string thin = rule_of("─", 80);
  const std::string thick = rule_of("═", 80);
  const Counts counts = count(*this);
  const Header h = header_values(*this);
  const auto names = layer_names_by_number(*this);

  std::string out = fmt::format("\n{}Technology({}){}  {}[1 DBU = {} nm | drcGrid: {} DBU ({} µm)]{}\n", s.bold, h.name,
                                s.reset, s.dim, h.nm, h.grid, h.um, s.reset);
  for (const OverviewLine& line : overview_lines(counts)) {
    if (line.count == 0) continue;
    out += fmt::format("  {}  {}  {}→ {}{}\n", pad_left(std::to_string(line.count), 4), pad_right(line.label, 24),
                       s.dim, line.hint, s.reset);
  }
  auto section_head = [&](const char* title, size_t n) {
    out += fmt::format("\n{}{}{}  ({}){}\n{}\n", s.bold, s.cyan, title, n, s.reset, thin);
  };
  auto column_header = [&](const std::string& text) { out += fmt::format("{}{}{}\n", s.bold, text, s.reset); };

  if (counts.layers > 0) {
    section_head("tech.layers", counts.layers);
    const auto pairs = sorted_layer_names(*this);
    size_t w = 4;
    for (const auto& [id, name] : pairs) w = std::max(w, name.size());  // bytes, while padding counts characters
    column_header(fmt::format("  {}  {}  Abbrev  Kind", pad_left("ID", 4), pad_right("Name", w)));
    out += fmt::format("  {}  {}  {}  {}\n", rule_of("─", 4), rule_of("─", w), rule_of("─", 12), rule_of("─", 14));
    for (const auto& [id, name] : pairs) {
      std::string abbrev;
      std::string kind;
      // Abbreviation and kind come from datatype 0 of the layer number, so every datatype row
      // shows the base layer's values. Without a datatype 0 both stay blank, and a kind that is
      // neither via nor function also stays blank.
      if (const LayerInfo* base = get_layer_info(LayerId{id.layer, 0})) {
        abbrev = base->abbrev.value_or("");
        if (base->kind.as_via()) {
          kind = "via";
        } else if (const auto* f = base->kind.as_function()) {
          kind = f->name;
        }
      }
      out += fmt::format("  {}  {}  {}  {}\n", pad_left(std::to_string(id.layer), 4), pad_right(name, w),
                         pad_right(abbrev, 12), kind);
    }
  }

  if (counts.via_stacks > 0) {
    section_head("tech.via_layers", counts.via_stacks);
    column_header(fmt::format("  {}  {}  Top", pad_right("Bottom", 14), pad_right("Cut", 14)));
    const std::string r14 = rule_of("─", 14);
    out += fmt::format("  {}  {}  {}\n", r14, r14, r14);
    std::vector<ViaStack> vias = iter_vias();
    // Ordered by the cut layer, then its datatype.
    std::sort(vias.begin(), vias.end(), [](const ViaStack& a, const ViaStack& b) {
      return a.via.layer != b.via.layer ? a.via.layer < b.via.layer : a.via.datatype < b.via.datatype;
    });
    for (const ViaStack& v : vias) {
      out += fmt::format("  {}  {}  {}\n", pad_right(name_or_unknown(names, v.bottom.layer), 14),
                         pad_right(name_or_unknown(names, v.via.layer), 14), name_or_unknown(names, v.top.layer));
    }
  }

  if (counts.active_rules > 0) {
    section_head("tech.active_rules", counts.active_rules);
    // std::map orders the groups by label, so rule kinds print alphabetically. Disabled rules are
    // left out, which matches active_rules.
    std::map<std::string, std::vector<const DRCRule*>> groups;
    for (const RuleEntry& e : rules_) {
      if (e.enabled) groups[rule_kind_label(e.rule.kind.tag())].push_back(&e.rule);
    }
    for (auto& [label, group] : groups) {
      // Stable, so rules with equal names keep their stored order.
      std::stable_sort(group.begin(), group.end(),
                       [](const DRCRule* a, const DRCRule* b) { return a->name < b->name; });
      out += fmt::format("\n  {}{}{}  ({}){}\n", s.yellow, s.bold, label, group.size(), s.reset);
      column_header(fmt::format("  {}  {}  {}  {}  Sev", pad_right("Rule name", 28), pad_left("Layer", 12),
                                pad_left("Other", 12), pad_left("Value", 12)));
      const std::string r12 = rule_of("─", 12);
      out += fmt::format("  {}  {}  {}  {}  {}\n", rule_of("─", 28), r12, r12, r12, rule_of("─", 3));
      for (const DRCRule* r : group) {
        // Single-layer rules show a dash under Other.
        const std::string other = r->scope.other() ? name_or_unknown(names, r->scope.other()->layer) : std::string("—");
        out += fmt::format("  {}  {}  {}  {}  {}\n", pad_right(r->name, 28),
                           pad_left(name_or_unknown(names, r->scope.layer().layer), 12), pad_left(other, 12),
                           pad_left(rule_value_text(r->kind), 12), severity_letter(r->severity));
      }
    }
  }

  if (counts.electrical > 0) {
    section_head("tech.electrical_parameters", counts.electrical);
    column_header(fmt::format("  {}  {}  Value", pad_right("Kind", 20), pad_right("Layer", 14)));
    out += fmt::format("  {}  {}  {}\n", rule_of("─", 20), rule_of("─", 14), rule_of("─", 12));
    auto params = iter_electrical_params();
    // Stable, so several parameters of one layer keep the order that iter_electrical_params gave.
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) {
      return a.first.layer != b.first.layer ? a.first.layer < b.first.layer : a.first.datatype < b.first.datatype;
    });
    for (const auto& [id, p] : params) {
      out += fmt::format("  {}  {}  {}\n", pad_right(name_of(p.kind), 20),
                         pad_right(name_or_unknown(names, id.layer), 14), compact_number(p.value));
    }
  }

  out += "\n";
  out += thick;
  return out;
}

std::string Technology::summary() const {
  const Counts counts = count(*this);
  const Header h = header_values(*this);
  std::string out =
      fmt::format("Technology({})  [1 DBU = {} nm | drcGrid: {} DBU ({} µm)]\n", h.name, h.nm, h.grid, h.um);
  bool first = true;
  for (const OverviewLine& line : overview_lines(counts)) {
    // Unlike report, summary always keeps the first overview line, so a technology without layers
    // still reads "0 layers"; later zero lines are skipped.
    if (line.count == 0 && !first) continue;
    first = false;
    out +=
        fmt::format("  {}  {}  → {}\n", pad_left(std::to_string(line.count), 4), pad_right(line.label, 24), line.hint);
  }
  // Trims the trailing newline and any spaces, so the summary ends on its last line of text.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

// Lists every rule it is given, enabled or not, sorted stably by name; a two-layer rule shows
// "layer / other" in one cell. width goes to set_width, so the table wraps only when the caller
// supplies a width.
std::string format_rules_table(const std::vector<DRCRule>& rules,
                               const std::unordered_map<uint16_t, std::string>& names_by_number, bool bold_header,
                               std::optional<size_t> width) {
  std::vector<const DRCRule*> sorted;
  sorted.reserve(rules.size());
  for (const DRCRule& r : rules) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const DRCRule* a, const DRCRule* b) { return a->name < b->name; });

  TextTable table(kTableBoxPreset);
  table.set_width(width);
  table.set_header({TableCell("Rule", bold_header), TableCell("Kind", bold_header), TableCell("Layer", bold_header),
                    TableCell("Value", bold_header), TableCell("Sev", bold_header)});
  for (const DRCRule* r : sorted) {
    std::string layer = name_or_unknown(names_by_number, r->scope.layer().layer);
    if (auto other = r->scope.other())
      layer = fmt::format("{} / {}", layer, name_or_unknown(names_by_number, other->layer));
    table.add_row({r->name, rule_kind_label(r->kind.tag()), std::move(layer), rule_value_text(r->kind),
                   severity_letter(r->severity)});
  }
  return table.render();
}

}  // namespace vemra
