/*
 * Returns the design's technology from its library's slot, and both overloads stop with
 * kNoTechnology when that slot is empty.
 */
#include "project/design.hpp"

#include "errors/stop.hpp"

namespace vemra {

namespace {

constexpr const char* kNoTechnology = "Design has no technology — use Design::new(tech, lib)";

}  // namespace

const Technology& Design::technology() const {
  if (!library.technology) stop(kNoTechnology);
  return *library.technology;
}

Technology& Design::technology() {
  if (!library.technology) stop(kNoTechnology);
  return *library.technology;
}

}  // namespace vemra
