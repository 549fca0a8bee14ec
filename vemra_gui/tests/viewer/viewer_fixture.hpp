// Viewers on small designs, for tests that drive the viewer without a window.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "viewer/layout_viewer.hpp"

namespace vemra::testing {

inline RuleEntry make_rule(std::string name, RuleKind kind, RuleScope scope, bool enabled = true) {
  return RuleEntry{DRCRule{std::move(name), "", kind, scope, Severity::Error}, enabled};
}

inline void add_rule(Technology& tech, std::string name, RuleKind kind, RuleScope scope) {
  ASSERT_TRUE(tech.add_rule(DRCRule{std::move(name), "", kind, scope, Severity::Error}).ok());
}

// Standard-error lines written while `run` runs.
template <class F>
std::vector<std::string> stderr_lines_of(F&& run) {
  ::testing::internal::CaptureStderr();
  run();
  std::istringstream text(::testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// A viewer built on the design, its construction lines dropped.
inline LayoutViewer quiet_viewer(Library library, Technology tech = Technology()) {
  ::testing::internal::CaptureStderr();
  LayoutViewer viewer(Design(std::move(tech), std::move(library)));
  (void)::testing::internal::GetCapturedStderr();
  return viewer;
}

// An empty viewer whose shape cache the test fills.
inline LayoutViewer viewer_with_shapes(std::vector<CachedShape> shapes) {
  LayoutViewer viewer = quiet_viewer(Library("empty"));
  viewer.shape_cache = std::move(shapes);
  return viewer;
}

}  // namespace vemra::testing
