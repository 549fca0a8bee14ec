// What a rule check hands back: violation records, skipped rules and the
// result of checking one cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"

namespace vemra {

// The offending point, edge or region of a finding.
struct ViolationGeometry {
  struct Edge {
    Vertex start;
    Vertex end;
  };
  // A region is never changed once made, so copies of a finding share it,
  // and a finding of a point or an edge stays small.
  std::variant<Vertex, Edge, std::shared_ptr<const PolygonF64>> value;

  static ViolationGeometry vertex(Vertex v) { return {v}; }
  static ViolationGeometry edge(Vertex start, Vertex end) { return {Edge{start, end}}; }
  static ViolationGeometry region(PolygonF64 p) { return {std::make_shared<const PolygonF64>(std::move(p))}; }

  const Vertex* as_vertex() const { return std::get_if<Vertex>(&value); }
  const Edge* as_edge() const { return std::get_if<Edge>(&value); }
  const PolygonF64* as_region() const {
    const auto* region = std::get_if<std::shared_ptr<const PolygonF64>>(&value);
    return region ? region->get() : nullptr;
  }
};

// Where a finding lies in its cell (the cell's name is the violation's).
struct ViolationLocation {
  ViolationGeometry geometry;
  // The rule's primary layer.
  LayerId layer;
  // Set only by inter-layer spacing and enclosure findings.
  std::optional<LayerId> other_layer;
};

class Violation;

// What the findings of one check have in common, held once for all of them:
// the rule and the cell's name, copied, and how their messages read.
struct ViolationCommon {
  DRCRule rule;
  std::string cell_name;
  // Spells a finding's message from its own numbers and geometry and from
  // `text`. Null when `text` is the whole message.
  using MessageForm = std::string (*)(const Violation& v, const std::string& text);
  MessageForm form = nullptr;
  std::string text;
};

// One finding. Built only by make_violation and never changed afterwards.
// The three numbers are stored exactly as the check passes them (a negative
// deficit stays negative); what they mean is each check's choice.
class Violation {
 public:
  const DRCRule& rule() const { return common_->rule; }
  // The rule's severity; a violation has no severity of its own.
  Severity severity() const { return common_->rule.severity; }
  // The name of the cell under check, as it was then.
  const std::string& cell_name() const { return common_->cell_name; }
  const ViolationLocation& location() const { return location_; }
  // Spelled on each call; the same text every time.
  std::string message() const;
  double actual_dbu() const { return actual_dbu_; }
  uint32_t required_dbu() const { return required_dbu_; }
  double deficit_dbu() const { return deficit_dbu_; }

 private:
  friend Violation make_violation(std::shared_ptr<const ViolationCommon> common, LayerId layer,
                                  std::optional<LayerId> other_layer, ViolationGeometry geometry, double actual,
                                  uint32_t required, double deficit);
  Violation(std::shared_ptr<const ViolationCommon> common, ViolationLocation location, double actual, uint32_t required,
            double deficit)
      : common_(std::move(common)),
        location_(std::move(location)),
        actual_dbu_(actual),
        required_dbu_(required),
        deficit_dbu_(deficit) {}

  // Shared by the findings of one check, whose messages are spelled from
  // each one's fields when asked: a copy of the rule, the cell name and a
  // message in each of many findings would make them more than twice the
  // size.
  std::shared_ptr<const ViolationCommon> common_;
  ViolationLocation location_;
  double actual_dbu_;
  uint32_t required_dbu_;
  double deficit_dbu_;
};

// Copies the cell name and the rule; validates nothing.
Violation make_violation(std::string_view cell_name, LayerId layer, std::optional<LayerId> other_layer,
                         const DRCRule& rule, ViolationGeometry geometry, double actual, uint32_t required,
                         double deficit, std::string message);
// The same with what the findings of one check share (not null), which also
// gives the message.
Violation make_violation(std::shared_ptr<const ViolationCommon> common, LayerId layer,
                         std::optional<LayerId> other_layer, ViolationGeometry geometry, double actual,
                         uint32_t required, double deficit);

// The rule and cell name of one check's findings and the form of their
// messages, copied at the first finding and shared by all of them: a check
// that finds nothing copies nothing. Refers to `cell_name` and `rule`, which
// must outlive it.
class SharedCommon {
 public:
  SharedCommon(std::string_view cell_name, const DRCRule& rule, ViolationCommon::MessageForm form,
               std::string text = {})
      : cell_name_(cell_name), rule_(rule), form_(form), text_(std::move(text)) {}
  // The shared copy, made on the first call.
  const std::shared_ptr<const ViolationCommon>& get();

 private:
  std::string_view cell_name_;
  const DRCRule& rule_;
  ViolationCommon::MessageForm form_;
  std::string text_;
  std::shared_ptr<const ViolationCommon> shared_;
};

// "[error] grid.1 — grid alignment (5 DBU) in cell 'top' on layer 1: {message}"
// (only the layer number of the primary layer is shown).
std::string display_text(const Violation& v);

// An enabled rule that the checker did not check, and why.
struct SkippedRule {
  DRCRule rule;
  std::string reason;
};

// The outcome of checking one cell.
struct DrcResult {
  std::vector<Violation> violations;  // in check order, never sorted or de-duplicated
  std::vector<SkippedRule> skipped;   // in rule-table order

  // Violations of Error severity (the sum of the severity values).
  size_t error_count() const;
  size_t warning_count() const;
  // No violation of Error severity; warnings and skipped rules do not count.
  bool passed() const { return error_count() == 0; }
};

}  // namespace vemra
