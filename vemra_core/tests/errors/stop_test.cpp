/*
 * Checks that each way of stopping throws InternalStop recording the file and line of the code
 * that called it. raised_by runs a callable and returns the stop's message, file and line, or
 * nullopt if nothing was thrown. The test compares each case with the line number and message it
 * expects.
 */
#include "errors/stop.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "errors/diagnostic.hpp"

namespace vemra {
namespace {

struct Raised {
  std::string message;
  std::string file;
  unsigned line;
};

template <class F>
std::optional<Raised> raised_by(F&& f) {
  try {
    f();
  } catch (const InternalStop& s) {
    return Raised{s.message(), s.where().file_name(), s.where().line()};
  }
  return std::nullopt;
}

struct Broken {};
Diagnostic to_diagnostic(const Broken&) {
  Diagnostic d;
  d.message = "broken";
  return d;
}

// The location is the line that called the stop, also through the templates
// that pass their own default location on.
TEST(Stop, records_the_file_and_line_of_the_call) {
  // Each lambda sits on its own line below, so case i must report here + 2 + i. Adding or removing
  // a line between here and the lambdas breaks the expected numbers.
  const unsigned here = __LINE__;
  const std::optional<Raised> cases[] = {
      raised_by([] { stop("plain"); }),                                       // here + 2
      raised_by([] { stop_unreachable("gone"); }),                            // here + 3
      raised_by([] { stop_not_implemented("later"); }),                       // here + 4
      raised_by([] { panic_with(Broken{}); }),                                // here + 5
      raised_by([] { (void)or_panic(Result<int, Broken>(Err(Broken{}))); }),  // here + 6
  };
  // Messages are matched as substrings, because the helpers may add prefixes or more text around
  // them.
  const char* messages[] = {"plain", "internal error: entered unreachable code: gone", "not yet implemented: later",
                            "broken", "broken"};
  for (unsigned i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(cases[i].has_value()) << "case " << i;
    EXPECT_NE(cases[i]->message.find(messages[i]), std::string::npos) << cases[i]->message;
    EXPECT_EQ(cases[i]->file, __FILE__);
    EXPECT_EQ(cases[i]->line, here + 2 + i) << "case " << i;
  }
}

}  // namespace
}  // namespace vemra
