// One drawable rule region of the displayed cell: a spacing halo or an
// enclosure region, prepared at cell selection and drawn every frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geo/polygon.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"

namespace vemra {

struct OverlayEntry {
  // In DBU of the displayed cell; never empty. Only drawn as dashed
  // outlines: a whole-layer halo's polygons are left unclassified, without
  // triangles, so only their vertices and boxes may be read.
  std::vector<Polygon> polygons;
  // Label of the rule's other layer; none for the per-shape spacing halos.
  std::optional<std::string> label;
  LayerId layer;  // drawn only while the layer's halo switch is on
  Rgba color;
  bool is_enclosure = false;  // chooses the dash pattern
};

}  // namespace vemra
