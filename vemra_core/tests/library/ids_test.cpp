/*
 * Checks the text form, equality and hashing of LayerId and CellId, the two handle types used as
 * map and set keys. LayerId must tell apart pairs whose fields are swapped. CellId must keep the
 * detached handle apart from every numbered one, including number 0. The default constructor must
 * give the detached handle.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "library/cell_id.hpp"
#include "rules/layer_id.hpp"

namespace vemra {
namespace {

TEST(LayerIds, debug_text_equality_and_hash_cover_both_fields) {
  EXPECT_EQ(debug_text(LayerId{5, 0}), "LayerId { layer: 5, datatype: 0 }");
  EXPECT_EQ(debug_text(LayerId{65535, 65535}), "LayerId { layer: 65535, datatype: 65535 }");
  EXPECT_EQ((LayerId{1, 2}), (LayerId{1, 2}));
  EXPECT_NE((LayerId{1, 2}), (LayerId{2, 1}));
  EXPECT_EQ(std::hash<LayerId>{}(LayerId{1, 2}), std::hash<LayerId>{}(LayerId{1, 2}));
  // Five entries go in. {1,2} appears twice, and the swapped and zero-field pairs stay distinct,
  // so four keys remain.
  const std::unordered_set<LayerId> keys = {{1, 2}, {2, 1}, {1, 0}, {0, 1}, {1, 2}};
  EXPECT_EQ(keys.size(), 4u);
}

TEST(CellIds, detached_and_numbered_handles_differ_in_text_equality_and_hash) {
  EXPECT_EQ(debug_text(CellId::detached()), "Detached");
  EXPECT_EQ(debug_text(CellId()), "Detached");
  EXPECT_EQ(debug_text(CellId::id(0)), "Id(0)");
  EXPECT_EQ(debug_text(CellId::id(7)), "Id(7)");
  // The largest 32-bit number prints in full as unsigned decimal.
  EXPECT_EQ(debug_text(CellId::id(4294967295u)), "Id(4294967295)");

  EXPECT_EQ(CellId::id(3), CellId::id(3));
  EXPECT_EQ(std::hash<CellId>{}(CellId::id(3)), std::hash<CellId>{}(CellId::id(3)));
  EXPECT_NE(CellId::id(3), CellId::detached());
  EXPECT_NE(CellId::id(0), CellId::detached());  // number 0 must not look detached
  EXPECT_NE(CellId::id(3), CellId::id(4));
  EXPECT_EQ(CellId::detached(), CellId());
  // CellId() is the detached handle and Id(0) is listed twice, so four entries leave three keys.
  const std::unordered_set<CellId> keys = {CellId(), CellId::id(0), CellId::id(1), CellId::id(0)};
  EXPECT_EQ(keys.size(), 3u);
}

}  // namespace
}  // namespace vemra
