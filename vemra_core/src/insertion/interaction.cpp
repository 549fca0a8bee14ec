/*
 * Keeps each layer's interaction map, which holds forbidden and required regions keyed by
 * neighbour layer, in step with the enabled MinSpacing and MinEnclosure rules. A full rebuild
 * finds stale layers by their two stamps, fills one fresh map per stale layer in NewCaches, then
 * installs the maps and sets the stamps. The incremental path runs after a shape is added: it
 * scans the rules into NeighborUpdates for other layers, settles conflicts between updates writing
 * the same entry, applies them, then extends or rebuilds the layer's own map and clears its
 * stamps. target_entries supplies per-layer regions to both that path and its callers.
 * enclosure_complement computes the area outside an enclosing layer that the enclosure rules
 * forbid.
 */
#include "insertion/interaction.hpp"

#include <algorithm>
#include <utility>

#include "errors/diagnostic.hpp"
#include "errors/stop.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "geo/region_pieces.hpp"
#include "rules/rule.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

// The layer's boundary when the cell has the layer and its boundary has a member.
const Boundary* populated(const Cell& cell, LayerId id) {
  // Null both when the cell lacks the layer and when its boundary has no shapes, so every caller
  // skips empty layers without a separate check.
  const Layer* layer = cell.get_layer(id);
  return layer && !layer->boundary().shapes.empty() ? &layer->boundary() : nullptr;
}

// update_cache_for_new_shape resets both stamps of the layer it changes, so that layer fails this
// test and is rebuilt by the next full rebuild.
bool is_fresh(const Layer& layer, uint64_t rules_version, uint64_t cell_version) {
  return layer.rules_stamp == rules_version && layer.cell_stamp == cell_version;
}

}  // namespace

void apply_spacing(const Cell& cell, NewCaches& new_caches, const std::vector<LayerId>& stale, LayerId target,
                   LayerId source, uint32_t spacing) {
  // A target that is not stale keeps its current map, so nothing is written for it.
  if (std::find(stale.begin(), stale.end(), target) == stale.end()) return;
  const Boundary* from = populated(cell, source);
  if (!from) return;
  // Every stale id was given an entry before the rule scan, so a miss here means that invariant
  // was broken.
  auto map = new_caches.find(target);
  if (map == new_caches.end()) {
    panic_with(
        DrcError(DrcError::InternalInvariant{"stale target missing from new_caches during interaction cache rebuild"}));
  }
  // operator[] creates the entry for the source on first use; several rules writing the same entry
  // accumulate their halos as hole-free pieces.
  merge_as_pieces(map->second[source].forbidden, from->expand(threshold_distance(spacing)));
}

void rebuild_interaction_cache(Cell& cell, const Technology& technology) {
  const uint64_t rules_version = technology.rules_version();
  const uint64_t cell_version = cell.version;
  std::vector<LayerId> stale;
  for (const auto& [id, layer] : cell.layers) {
    if (!is_fresh(layer, rules_version, cell_version)) stale.push_back(id);
  }
  // All layers fresh: nothing is touched, which makes a repeated call a no-op.
  if (stale.empty()) return;

  NewCaches new_caches;
  // An empty map is created for every stale layer, so a stale layer that no rule names still has
  // its old map replaced by an empty one.
  for (LayerId id : stale) new_caches[id];
  auto is_stale = [&](LayerId id) { return new_caches.find(id) != new_caches.end(); };

  for (const RuleEntry& entry : technology.rules()) {
    if (!entry.enabled) continue;
    const RuleScope& scope = entry.rule.scope;
    const RuleKind& kind = entry.rule.kind;
    if (auto v = kind.threshold_if(RuleKind::Tag::MinSpacing)) {
      if (scope.is_intra()) {
        // Same-layer spacing constrains placement like any other halo.
        apply_spacing(cell, new_caches, stale, scope.layer(), scope.layer(), *v);
      } else {
        // For an inter-layer spacing rule between A and B, A's entry for B gets B's boundary grown
        // by the threshold, and the next call writes B's entry for A the same way.
        apply_spacing(cell, new_caches, stale, scope.layer(), *scope.other(), *v);
        apply_spacing(cell, new_caches, stale, *scope.other(), scope.layer(), *v);
      }
    } else if (auto e = kind.threshold_if(RuleKind::Tag::MinEnclosure); e && scope.is_inter()) {
      const LayerId outer = scope.layer();
      const LayerId inner = *scope.other();
      // A stale outer layer must cover the inner layer's shapes grown by the margin wherever its
      // new shapes reach them, so that region is required.
      if (is_stale(outer)) {
        if (const Boundary* b = populated(cell, inner)) {
          auto map = new_caches.find(outer);
          if (map == new_caches.end()) stop("stale outer must have a new_caches entry");
          merge_as_pieces(map->second[inner].required, b->expand(threshold_distance(*e)));
        }
      }
      // A stale inner layer may not go outside the outer layer shrunk by the margin; when
      // enclosure_complement returns nothing, no entry is written.
      if (is_stale(inner)) {
        if (const Layer* o = cell.get_layer(outer)) {
          if (std::optional<Boundary> region = enclosure_complement(o->boundary(), *e, AABB::EMPTY)) {
            auto map = new_caches.find(inner);
            if (map == new_caches.end()) stop("stale inner must have a new_caches entry");
            merge_as_pieces(map->second[outer].forbidden, *region);
          }
        }
      }
    }
  }

  // Installed only after every rule is scanned, so each stale layer's map is replaced in one step
  // and stamped with the versions read at the start.
  for (LayerId id : stale) {
    Layer& layer = cell.layers.edit_at(id);
    layer.interactions = std::move(new_caches.at(id));
    layer.rules_stamp = rules_version;
    layer.cell_stamp = cell_version;
  }
}

std::vector<TargetEntry> target_entries(const Cell& cell, LayerId layer, const Technology& technology,
                                        std::optional<LayerId> only) {
  std::vector<TargetEntry> out;
  auto wanted = [&](LayerId neighbour) { return !only || *only == neighbour; };
  for (const RuleEntry& entry : technology.rules()) {
    if (!entry.enabled) continue;
    const RuleScope& scope = entry.rule.scope;
    const RuleKind& kind = entry.rule.kind;
    // A rule counts when the layer is its first layer or, for an inter-layer scope, its second.
    const bool names_layer = scope.layer() == layer || (scope.is_inter() && *scope.other() == layer);
    if (!names_layer) continue;
    if (auto v = kind.threshold_if(RuleKind::Tag::MinSpacing)) {
      // Intra-layer spacing pairs the layer with itself; otherwise the neighbour is the side that
      // is not the layer, and a pair naming the layer twice also yields the layer.
      const LayerId other = scope.is_intra() ? layer : scope.layer() == layer ? *scope.other() : scope.layer();
      if (!wanted(other)) continue;
      if (const Boundary* b = populated(cell, other))
        out.push_back(TargetEntry{b->expand(threshold_distance(*v)), std::nullopt, other});
    } else if (auto e = kind.threshold_if(RuleKind::Tag::MinEnclosure); e && scope.is_inter()) {
      const LayerId outer = scope.layer();
      const LayerId inner = *scope.other();
      // The inner case first: it also covers a rule naming the layer twice.
      if (inner == layer) {
        if (!wanted(outer)) continue;
        if (const Layer* o = cell.get_layer(outer)) {
          if (std::optional<Boundary> region = enclosure_complement(o->boundary(), *e, AABB::EMPTY))
            out.push_back(TargetEntry{std::move(region), std::nullopt, outer});
        }
      } else if (!wanted(inner)) {
        continue;
      } else if (const Boundary* b = populated(cell, inner)) {
        // The layer is the outer side here, so new shapes must cover the inner boundary grown by
        // the margin.
        out.push_back(TargetEntry{std::nullopt, b->expand(threshold_distance(*e)), inner});
      }
    }
  }
  return out;
}

// Entries are merged in the given order, so several rules writing one neighbour's entry accumulate
// rather than overwrite.
void apply_target_entries(Layer& layer, const std::vector<TargetEntry>& entries) {
  for (const TargetEntry& t : entries) {
    if (t.forbidden) layer.merge_to_forbidden(t.neighbour, *t.forbidden);
    if (t.required) layer.merge_to_required(t.neighbour, *t.required);
  }
}

void update_cache_for_new_shape(Cell& cell, LayerId layer, const Shape& shape, const Technology& technology,
                                bool own_map_complete, std::vector<EnclosureTracker>* trackers) {
  // Holds only the new shape, so every halo below covers that shape alone, not the whole layer.
  Boundary added;
  added.push(shape);
  // A rule enclosing the layer in itself changes the layer's own complement:
  // the map is then rebuilt whole.
  for (const RuleEntry& entry : technology.rules()) {
    const RuleScope& scope = entry.rule.scope;
    if (entry.enabled && scope.is_inter() && scope.layer() == layer && *scope.other() == layer &&
        entry.rule.kind.tag() == RuleKind::Tag::MinEnclosure)
      own_map_complete = false;
  }
  std::vector<NeighborUpdate> updates;
  for (const RuleEntry& entry : technology.rules()) {
    // Only inter-layer rules write other layers' maps; intra-layer halos are handled with the
    // layer's own map further down.
    if (!entry.enabled || !entry.rule.scope.is_inter()) continue;
    const RuleScope& scope = entry.rule.scope;
    const LayerId first = scope.layer();
    const LayerId second = *scope.other();
    if (first != layer && second != layer) continue;
    const RuleKind& kind = entry.rule.kind;
    if (auto v = kind.threshold_if(RuleKind::Tag::MinSpacing)) {
      // For a spacing pair naming the layer twice, other is the layer itself, so the layer's own
      // map receives this update.
      const LayerId other = first == layer ? second : first;
      updates.push_back({NeighborUpdate::Kind::MergeForbidden, other, layer, added.expand(threshold_distance(*v))});
    } else if (auto e = kind.threshold_if(RuleKind::Tag::MinEnclosure)) {
      if (second == layer) {
        // The layer is the inner side: the outer layer's required region for it gains the new
        // shape grown by the margin.
        updates.push_back({NeighborUpdate::Kind::MergeRequired, first, layer, added.expand(threshold_distance(*e))});
      } else {
        // The layer is the outer side: the inner layer's forbidden entry must become the new
        // complement, so only the margin is recorded here and the region is filled in below.
        updates.push_back({NeighborUpdate::Kind::ReplaceForbidden, second, layer, Boundary{}, *e});
      }
    }
  }
  // A complement is followed in place only when it is the one update of its
  // entry: any other would leave the tracker's region behind.
  for (NeighborUpdate& u : updates) {
    if (u.kind != NeighborUpdate::Kind::ReplaceForbidden) continue;
    // The count includes u itself, so a value of 1 means no other rule writes this entry.
    const auto writers = std::count_if(updates.begin(), updates.end(), [&](const NeighborUpdate& o) {
      return o.target == u.target && o.source == u.source;
    });
    if (!cell.get_layer(u.target)) continue;  // discarded when applied
    if (writers > 1) {
      // Other rules write the entry too (a spacing halo, another margin): the
      // complement alone would drop what they merged into it for earlier
      // shapes, so the entry is rebuilt from all of its rules at once.
      u.region = Boundary{};
      // target_entries restricted to the source reads the cell's current boundaries and yields
      // every forbidden region of the entry at once.
      for (const TargetEntry& t : target_entries(cell, u.target, technology, u.source)) {
        if (t.forbidden) merge_as_pieces(u.region, *t.forbidden);
      }
      for (NeighborUpdate& o : updates) {
        // Only other forbidden writes are marked Covered, since the rebuilt region already
        // contains them; MergeRequired writes the required region, so it stays.
        if (&o != &u && o.target == u.target && o.source == u.source && o.kind != NeighborUpdate::Kind::MergeRequired)
          o.kind = NeighborUpdate::Kind::Covered;
      }
    } else if (trackers) {
      u.kind = NeighborUpdate::Kind::GrowComplement;
    } else if (std::optional<Boundary> region =
                   enclosure_complement(cell.layers.at(layer).boundary(), u.margin, AABB::EMPTY)) {
      u.region = std::move(*region);
    }
    // Nothing left (the outer layer covers its whole clip): the entry is
    // emptied, not left as it was.
  }
  std::vector<TargetEntry> own;
  if (own_map_complete) {
    // Same-layer halos of the shape alone; a pair naming the layer twice is
    // already among the neighbour updates.
    for (const RuleEntry& entry : technology.rules()) {
      const RuleScope& scope = entry.rule.scope;
      if (!entry.enabled || !scope.is_intra() || scope.layer() != layer) continue;
      if (auto v = entry.rule.kind.threshold_if(RuleKind::Tag::MinSpacing))
        own.push_back(TargetEntry{added.expand(threshold_distance(*v)), std::nullopt, layer});
    }
  } else {
    // Rebuilds the layer's full set of entries from the current boundaries, which covers
    // self-enclosure and any map that was not known to be complete.
    own = target_entries(cell, layer, technology);
  }

  // Applied only now: no reference into the layer map is held across them.
  for (NeighborUpdate& u : updates) {
    // Targets missing from the cell were also skipped when updates were settled; their updates are
    // dropped here.
    Layer* target = cell.edit_layer(u.target);
    if (!target) continue;
    switch (u.kind) {
      case NeighborUpdate::Kind::MergeForbidden:
        target->merge_to_forbidden(u.source, u.region);
        break;
      case NeighborUpdate::Kind::MergeRequired:
        target->merge_to_required(u.source, u.region);
        break;
      case NeighborUpdate::Kind::Covered:
        break;
      case NeighborUpdate::Kind::ReplaceForbidden:
        target->interactions[u.source].forbidden = std::move(u.region);
        // The old spatial index described the replaced region, so it is dropped.
        target->interactions[u.source].forbidden_index.drop();
        break;
      case NeighborUpdate::Kind::GrowComplement: {
        // A tracker is keyed by outer layer, inner layer and margin; one is appended when none
        // matches. trackers is non-null here, because GrowComplement is only set when trackers
        // were given.
        auto tracker = std::find_if(trackers->begin(), trackers->end(), [&](const EnclosureTracker& t) {
          return t.outer() == u.source && t.inner() == u.target && t.margin() == u.margin;
        });
        if (tracker == trackers->end())
          tracker = trackers->insert(tracker, EnclosureTracker(u.source, u.target, u.margin));
        InteractionBoundary& entry = target->interactions[u.source];
        const Boundary& outer = cell.layers.at(u.source).boundary();
        // can_follow chooses between add_last and reset; both receive the entry's forbidden region
        // and its index.
        if (tracker->can_follow(outer, entry.forbidden)) {
          tracker->add_last(outer, entry.forbidden, entry.forbidden_index);
        } else {
          tracker->reset(outer, entry.forbidden, entry.forbidden_index);
        }
        break;
      }
    }
  }
  Layer& own_layer = cell.layers.edit_at(layer);
  // Cleared after the neighbour updates, so with an incomplete map even updates that targeted the
  // layer itself are discarded; the full target entries then rebuild them.
  if (!own_map_complete) own_layer.interactions.clear();
  // Clearing the stamps marks the layer stale for the next full rebuild, while other layers keep
  // theirs.
  own_layer.rules_stamp.reset();
  own_layer.cell_stamp.reset();
  apply_target_entries(own_layer, own);
}

uint32_t keep_out_spacing(const Technology& technology, LayerId layer) {
  uint32_t out = 0;
  for (const RuleEntry& entry : technology.rules()) {
    if (!entry.enabled) continue;
    const RuleScope& scope = entry.rule.scope;
    if (scope.layer() != layer && !(scope.is_inter() && *scope.other() == layer)) continue;
    // Rules of either scope count. With spacing rules of 3 and 7 naming the layer, the result is
    // 7.
    if (auto v = entry.rule.kind.threshold_if(RuleKind::Tag::MinSpacing)) out = std::max(out, *v);
  }
  return out;
}

std::optional<Polygon> enclosure_clip_rect(const AABB& first, const AABB& second, int32_t margin) {
  // The first box is preferred whenever it is non-empty, so a caller can clip to its own extent
  // instead of the outer layer's.
  const AABB* box = !first.is_empty() ? &first : !second.is_empty() ? &second : nullptr;
  if (!box) return std::nullopt;
  // Saturating, so a box near the int32 limits is clamped instead of wrapping. A box from (0,0) to
  // (10,10) with margin 2 gives a rectangle from (-2,-2) to (12,12).
  const int32_t x0 = saturating_sub(box->min.x, margin), y0 = saturating_sub(box->min.y, margin);
  const int32_t x1 = saturating_add(box->max.x, margin), y1 = saturating_add(box->max.y, margin);
  return Polygon::make({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

std::optional<Boundary> enclosure_complement(const Boundary& outer, uint32_t margin, const AABB& first) {
  const int32_t m = threshold_distance(margin);
  // An empty first box falls back to the outer boundary's box; with both empty there is no clip
  // and no result.
  std::optional<Polygon> clip = enclosure_clip_rect(first, outer.aabb, m);
  if (!clip) return std::nullopt;

  // The outer layer as one region, so that abutting shapes enclose across
  // their common edge and holes stay holes while it shrinks.
  std::vector<std::vector<Vertex>> contours;
  for (const Shape& s : outer.shapes) {
    // Path shapes do not add to the enclosing region, and contours with fewer than three vertices
    // are dropped.
    if (s.is_path()) continue;
    Polygon p = s.to_polygon();
    if (p.vertices().size() >= 3) contours.emplace_back(p.vertices().begin(), p.vertices().end());
  }
  // The rounded rings go to the difference as bare contours: its non-zero
  // rule reads rings that rounding left crossing, running back or turned
  // over as their own union would, while making polygons of them would
  // triangulate rings that have no triangulation.
  std::vector<ContourInt> shrunk;
  // A negative offset shrinks the united outer region by m.
  for (const PolygonF64& p : offset_region(contours, -static_cast<double>(m)))
    shrunk.push_back(round_from_centroid(p.vertices()));

  std::vector<Polygon> pieces;
  // Nothing survives the shrink, so the whole clip rectangle is forbidden.
  if (shrunk.empty()) {
    pieces.push_back(*clip);
  } else {
    const VertexList& box = clip->vertices();
    pieces = run_int({ContourInt(box.begin(), box.end())}, std::move(shrunk), BooleanRule::Difference);
  }
  if (pieces.empty()) return std::nullopt;
  Boundary region;
  // Compacted and then split so the result consists of hole-free pieces, the form the interaction
  // regions are kept in.
  for (Polygon& p : pieces) region.push(Shape(std::move(p)));
  region.compact();
  split_holes(region);
  return region;
}

}  // namespace vemra
