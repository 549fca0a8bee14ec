// Interaction regions: for every layer of a cell and every neighbouring
// layer, where new shapes of the layer may not go (forbidden: spacing halos
// and the area outside an enclosing layer) and what they must cover
// (required: the enclosure around enclosed shapes). Built from the enabled
// MinSpacing and MinEnclosure rules and the cell's layer boundaries; regions
// are kept as pieces without holes. All lengths in DBU.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/boundary.hpp"
#include "geo/polygon.hpp"
#include "library/cell.hpp"
#include "library/enclosure_tracker.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"
#include "util/numeric.hpp"

namespace vemra {

// The maps being built by a full rebuild, one per stale layer.
using NewCaches = std::unordered_map<LayerId, std::unordered_map<LayerId, InteractionBoundary>>;

// Rebuilds the regions of every stale layer of the cell (a layer is fresh
// when both its stamps equal the technology's rules version and the cell's
// version): its map is replaced by the regions of the enabled rules that
// name it, among them intra-layer spacing halos, and both stamps are set.
// Regions come only from layers of the cell with boundary members. Fresh
// layers are left alone, so a second call without changes does nothing.
void rebuild_interaction_cache(Cell& cell, const Technology& technology);

// One spacing halo of the full rebuild: the source layer's boundary grown by
// `spacing` merged into the forbidden region of the target's new entry for
// the source. Nothing when the target is not stale or the source has no
// boundary member. Stops (InternalInvariant) when a stale target has no map.
void apply_spacing(const Cell& cell, NewCaches& new_caches, const std::vector<LayerId>& stale, LayerId target,
                   LayerId source, uint32_t spacing);

// The first box if not empty, else the second, grown by `margin` on every
// side (saturating), as a counter-clockwise polygon; nothing when both are empty.
std::optional<Polygon> enclosure_clip_rect(const AABB& first, const AABB& second, int32_t margin);

// Where a shape enclosed by `outer` would lack `margin` of enclosure: the
// clip rectangle (enclosure_clip_rect of `first` and the outer box) minus the
// outer region shrunk by `margin`. The outer members are united before the
// shrink, so shapes that abut count as one and holes in the outer layer
// widen (a shape in a hole is not enclosed). Pieces without holes; nothing
// when the outer box is empty (and `first` too) or nothing remains.
std::optional<Boundary> enclosure_complement(const Boundary& outer, uint32_t margin, const AABB& first);

// A change to the map of another layer, recorded by the insertion of a shape
// and applied after the scan of the rules.
struct NeighborUpdate {
  // GrowComplement: a ReplaceForbidden whose region a tracker brings up to
  // date in place instead of recomputing it (`region` unused). Covered: a
  // merge already contained in a ReplaceForbidden of the same entry that was
  // rebuilt from all its rules (nothing to apply).
  enum class Kind : uint8_t { MergeForbidden, MergeRequired, ReplaceForbidden, GrowComplement, Covered };
  Kind kind = Kind::MergeForbidden;
  LayerId target;  // the layer whose map changes
  LayerId source;  // the inserted shape's layer: the key of the entry
  Boundary region;
  uint32_t margin = 0;  // of the enclosure, for ReplaceForbidden and GrowComplement
};

// One entry of the inserted shape's own layer.
struct TargetEntry {
  std::optional<Boundary> forbidden;
  std::optional<Boundary> required;
  LayerId neighbour;
};

// The regions that the enabled rules naming `layer` impose on it, from the
// cell's current layer boundaries (its own included, for same-layer
// spacing), in rule order; given `only`, just the entries for that neighbour.
std::vector<TargetEntry> target_entries(const Cell& cell, LayerId layer, const Technology& technology,
                                        std::optional<LayerId> only = std::nullopt);

// Applies target entries to a layer's map, in order.
void apply_target_entries(Layer& layer, const std::vector<TargetEntry>& entries);

// Keeps the regions current after `shape` was added to `layer` of the cell:
// every neighbour's entry for the layer gains the shape's halo or enclosure
// (an outer layer's complement is recomputed whole, together with the halos
// of any other rule writing the same entry, or, given `trackers`, brought up
// to date by the tracker for the pair when no other rule writes that entry; trackers are made as needed and must be
// dropped by the caller whenever the cell or the rules changed by other means), neighbours missing from the cell are
// skipped, and the layer's own map is rebuilt from the current boundaries with both stamps cleared. Other layers'
// stamps stay. When the caller knows the layer's map was complete before the shape came (kept so by earlier insertions
// under the same rules), the map only gains the shape's own same-layer halos instead: the same regions, without a pass
// over the layer's boundary.
void update_cache_for_new_shape(Cell& cell, LayerId layer, const Shape& shape, const Technology& technology,
                                bool own_map_complete = false, std::vector<EnclosureTracker>* trackers = nullptr);

// The largest enabled MinSpacing threshold whose scope is the layer alone or
// a pair that contains it; 0 for none. A cell's keep-out grows its shapes by it.
uint32_t keep_out_spacing(const Technology& technology, LayerId layer);

}  // namespace vemra
