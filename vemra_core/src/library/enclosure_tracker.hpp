// Keeps the region where a shape of an enclosed layer would lack its
// enclosure (what enclosure_complement computes over the whole enclosing
// layer) current while the enclosing layer gains shapes one at a time, at a
// cost that follows what the new shape changes rather than the layer:
// - the enclosing layer is held as clusters (members whose boxes touch,
//   directly or through each other's cluster boxes), each with its outline
//   shrunk by the margin; a new shape is united only with the clusters it
//   touches, and only their outline is shrunk again;
// - of the region, only the pieces inside the window where the shrunk
//   outlines changed are cut out and rebuilt, plus the strips by which the
//   clip box grew.
// Clusters are far enough apart that shrinking each alone gives what
// shrinking the united layer gives, so the region covers exactly what the
// whole computation covers (its pieces differ). All lengths in DBU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/box_grid.hpp"
#include "geo/polygon.hpp"
#include "rules/layer_id.hpp"

namespace vemra {

class EnclosureTracker {
 public:
  EnclosureTracker(LayerId outer, LayerId inner, uint32_t margin) : outer_(outer), inner_(inner), margin_(margin) {}

  LayerId outer() const { return outer_; }
  LayerId inner() const { return inner_; }
  uint32_t margin() const { return margin_; }

  // Whether `region` is still the region this tracker last left (same member
  // count, box and last member box) and `outer` has gained exactly one
  // member since: then add_last may follow it.
  bool can_follow(const Boundary& outer, const Boundary& region) const;

  // Forgets everything and rebuilds the clusters and the region from every
  // member of `outer`; the region is replaced (pieces without holes, on a
  // grid of tiles so that later windows cut small pieces).
  void reset(const Boundary& outer, Boundary& region, RegionIndex& index);

  // `outer` gained its last member: brings the clusters and the region up to
  // date. Falls back to reset when the outer box shrank.
  void add_last(const Boundary& outer, Boundary& region, RegionIndex& index);

 private:
  struct Cluster {
    // The contours to shrink: united when every member was counter-
    // clockwise, else the members' own contours (a clockwise member counts
    // with its sign only among the raw contours, as the whole computation
    // sees it).
    std::vector<ContourInt> contours;
    bool raw = false;
    AABB box = kEmptyAABB;
    // Rounded rings, kept as contours: the difference that reads them takes
    // rings that rounding left crossing or running back as their union, and
    // such rings have no triangulation to make polygons of.
    std::vector<ContourInt> shrunk;
    AABB shrunk_box = kEmptyAABB;
    bool live = false;
  };

  void clear();
  // Adds one member to the clusters; returns the box where the shrunk
  // outlines may have changed (empty for none). With `shrink` false the new
  // cluster is left unshrunk (reset shrinks each final cluster once).
  AABB add_member(const Shape& shape, bool shrink);
  void shrink(Cluster& c) const;
  // The shrunk outlines of the clusters whose boxes touch `box`, appended.
  void shrunk_near(const AABB& box, std::vector<ContourInt>& out, std::vector<uint32_t>& seen) const;
  // Replaces the region's pieces inside `window` and adds the strips, both
  // less the shrunk outlines.
  void rebuild_window(const AABB& window, const std::vector<AABB>& strips, Boundary& region, RegionIndex& index);
  void remember(const Boundary& outer, const Boundary& region);

  LayerId outer_;
  LayerId inner_;
  uint32_t margin_;
  std::vector<Cluster> clusters_;
  std::vector<uint32_t> free_;  // dead cluster slots
  BoxGrid grid_;                // live clusters by slot, under their boxes
  AABB clip_ = kEmptyAABB;
  // What the tracker last left.
  bool valid_ = false;
  size_t outer_count_ = 0;
  size_t region_count_ = 0;
  AABB region_box_ = kEmptyAABB;
  AABB region_last_ = kEmptyAABB;
};

}  // namespace vemra
