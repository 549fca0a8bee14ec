// Test helper: the message of the internal stop that `f` raises.
#pragma once

#include <string>

#include "errors/stop.hpp"

namespace vemra::test {

// The stop's message, or "" when `f` returns normally.
template <class F>
std::string stop_message(F&& f) {
  try {
    f();
  } catch (const InternalStop& s) {
    return s.message();
  }
  return "";
}

}  // namespace vemra::test
