// Ear clipping of integer rings into triangles.
#pragma once

#include <cstddef>
#include <span>

#include "geo/vertex.hpp"

namespace vemra {

// Receives the triangles of clip_ears as they are clipped.
class TriangleSink {
 public:
  // At most `count` triangles follow (called before the first, when there
  // are any); for reserving their storage once.
  virtual void expect(size_t count) = 0;
  // The next triangle, counter-clockwise when it spans an area.
  virtual void add(const Vertex& a, const Vertex& b, const Vertex& c) = 0;

 protected:
  ~TriangleSink() = default;
};

// Hands the triangles of the ring to `out`, in clipping order:
// - fewer than 3 vertices give nothing; a ring with a negative shoelace sum
//   is clipped in reverse (the caller's list is only read);
// - a vertex is an ear when it turns strictly left and no living vertex of
//   the working ring lies inside or on its triangle, points equal to one of
//   its corners not counting; the lowest-indexed ear goes first;
// - when no ear is left, the lowest-indexed point equal to the one after it
//   (a zero-length edge) is passed over and clipping goes on; when there is
//   none either, "triangulation failed: ..." goes to standard error and the
//   triangles found so far stay;
// - the last three vertices make the last triangle, in working order.
// The predicates are exact for all 32-bit coordinates. Rings of up to
// 2^32 - 2 vertices; time about n log n for rings whose ears stay local.
void clip_ears(std::span<const Vertex> ring, TriangleSink& out);

}  // namespace vemra
