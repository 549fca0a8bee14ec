/*
 * Tests that a Design keeps the technology passed to it, not the library's own, and copies the
 * library argument. They also check that technology() stops with an InternalStop once the
 * library's technology slot has been emptied.
 */
#include "project/design.hpp"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(Design, keeps_only_the_given_technology) {
  Technology own;
  own.name = "own";
  Technology given;
  given.name = "given";
  Library lib = Library::with_technology("lib", own);
  lib.create_cell("top");
  Design d(given, lib);
  EXPECT_EQ(d.technology().name, "given");
  EXPECT_EQ(d.library.name, "lib");
  EXPECT_NE(d.library.get_cell_by_name("top"), nullptr);
  EXPECT_EQ(lib.technology->name, "own");  // the argument was copied
}

TEST(Design, technology_of_an_emptied_slot_stops) {
  Design d(Technology(), Library("lib"));
  // Emptying this slot is what makes technology() stop, so Design reads its technology from here.
  d.library.technology.reset();
  try {
    (void)d.technology();
    FAIL() << "no stop";
  } catch (const InternalStop& s) {
    EXPECT_EQ(s.message(), "Design has no technology — use Design::new(tech, lib)");
  }
}

}  // namespace
}  // namespace vemra
