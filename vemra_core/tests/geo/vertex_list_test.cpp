#include "geo/vertex_list.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "geo/polygon.hpp"
#include "util/parallel.hpp"

namespace vemra {
namespace {

std::vector<Vertex> ring(size_t n) {
  std::vector<Vertex> v;
  for (size_t k = 0; k < n; ++k) v.push_back({static_cast<int32_t>(k * 3), static_cast<int32_t>(k * k)});
  return v;
}

// Lists on both sides of the inline capacity, and every way of copying and
// moving between them, keep exactly their vertices.
TEST(VertexList, keeps_its_vertices_through_copies_moves_and_assignments) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{4}, VertexList::kInline, VertexList::kInline + 1, size_t{40}}) {
    SCOPED_TRACE(n);
    const std::vector<Vertex> v = ring(n);
    VertexList from_vector{std::vector<Vertex>(v)};
    VertexList from_span{std::span<const Vertex>(v)};
    EXPECT_EQ(from_vector, v);
    EXPECT_EQ(from_span, v);
    EXPECT_EQ(from_vector.size(), n);
    EXPECT_EQ(from_vector.empty(), n == 0);
    if (n > 0) {
      EXPECT_EQ(from_vector.front(), v.front());
      EXPECT_EQ(from_vector.back(), v.back());
    }

    VertexList copy(from_vector);
    EXPECT_EQ(copy, v);
    EXPECT_NE(copy.data(), from_vector.data());  // a copy owns its vertices
    VertexList moved(std::move(copy));
    EXPECT_EQ(moved, v);
    EXPECT_EQ(std::vector<Vertex>(moved), v);

    for (size_t other : {size_t{2}, size_t{30}}) {
      VertexList target{ring(other)};
      target = from_span;
      EXPECT_EQ(target, v) << "copy-assigned over " << other;
      VertexList source{ring(other)};
      target = std::move(source);
      EXPECT_EQ(target, ring(other)) << "move-assigned from " << other;
    }
    VertexList self(from_span);
    const VertexList& alias = self;
    self = alias;
    EXPECT_EQ(self, v);
  }
}

TEST(VertexList, a_long_list_hands_its_buffer_over_on_move) {
  std::vector<Vertex> v = ring(50);
  const Vertex* buffer = v.data();
  VertexList list{std::move(v)};
  EXPECT_EQ(list.data(), buffer);
  VertexList taken(std::move(list));
  EXPECT_EQ(taken.data(), buffer);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
}

TEST(Polygon, short_and_long_vertex_lists_classify_alike_and_copies_keep_their_pieces) {
  // A concave L of six vertices (on the heap, with triangles) and a
  // rectangle ring of five (inline); both through make and make_from.
  const std::vector<Vertex> ell{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const std::vector<Vertex> rect{{0, 0}, {5, 0}, {5, 3}, {0, 3}, {0, 0}};
  for (const std::vector<Vertex>& v : {ell, rect}) {
    Polygon a = Polygon::make(v);
    Polygon b = Polygon::make_from(v);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.vertices(), v);
    EXPECT_EQ(a.aabb(), aabb_of(v));
    Polygon c = a;
    EXPECT_EQ(c, a);
    if (a.polygon_type().is_concave()) {
      ASSERT_EQ(c.polygon_type().pieces.size(), 4u);
      // The triangles never change, so a copy holds the same ones.
      EXPECT_EQ(&c.polygon_type().pieces[0], &a.polygon_type().pieces[0]);
    }
    // Every copy keeps its pieces whatever happens to the others: the
    // original going, being overwritten, or a copy assigned over itself.
    const Polygon want = Polygon::make(v);
    Polygon d = c;
    a = Polygon();
    c = std::move(d);
    c = *&c;
    Polygon e;
    e = c;
    c = Polygon::make(rect);
    b = std::move(e);
    EXPECT_EQ(b, want);
    EXPECT_EQ(b.polygon_type().pieces.size(), want.polygon_type().pieces.size());
  }
  EXPECT_TRUE(Polygon::make(ell).polygon_type().is_concave());
  EXPECT_TRUE(Polygon::make(rect).polygon_type().is_convex());
}

TEST(Polygon, copies_made_and_dropped_on_several_threads_at_once_leave_the_pieces_whole) {
  const Polygon ell = Polygon::make({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
  constexpr size_t kThreads = 8;
  std::vector<std::vector<Polygon>> kept(kThreads);
  run_in_parallel(kThreads, [&](size_t k) {
    for (int round = 0; round < 2000; ++round) {
      Polygon copy = ell;
      if (round % 3 == 0) kept[k].push_back(copy);
      if (round % 5 == 0 && !kept[k].empty()) kept[k].pop_back();
    }
  });
  for (const auto& list : kept) {
    for (const Polygon& p : list) EXPECT_EQ(p, ell);
  }
  kept.clear();
  ASSERT_EQ(ell.polygon_type().pieces.size(), 4u);
  EXPECT_EQ(ell, Polygon::make({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}));
}

}  // namespace
}  // namespace vemra
