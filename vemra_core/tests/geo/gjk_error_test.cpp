/*
 * Checks the text and diagnostic forms of the two GJK error variants, then checks the stop that
 * the simplex routines raise when they are given an empty simplex. The first test runs a table of
 * expected strings through each text accessor and through to_diagnostic. The second builds the
 * expected report by rendering that same diagnostic, then compares it with the text that
 * stop_message captures from each routine.
 */
#include "geo/gjk_error.hpp"

#include <gtest/gtest.h>

#include <string>

#include "errors/diagnostic.hpp"
#include "errors/stop.hpp"
#include "geo/proximity.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

using vemra::test::stop_message;

TEST(GjkErrorText, each_variant_has_its_display_debug_code_and_help) {
  struct Case {
    GjkError error;
    const char* display;
    const char* debug;
    const char* code;
    const char* help;
  };
  const Case cases[] = {
      {GjkError::empty_simplex(), "GJK simplex is empty — algorithm invariant violated", "EmptySimplex",
       "geo::gjk::empty_simplex",
       "The GJK simplex must always contain at least one support point when `simplex_contains_origin` or "
       "`simplex_closest_point` is called.\n\nThis indicates a bug in the GJK implementation or a caller that "
       "passed degenerate shapes (e.g. a polygon with zero vertices)."},
      {GjkError::unexpected_proximity("Separated", "Overlapping"),
       "unexpected proximity: expected Separated, got Overlapping",
       "UnexpectedProximity { expected: \"Separated\", actual: \"Overlapping\" }", "geo::gjk::unexpected_proximity",
       // The help names the actual outcome first.
       "The GJK algorithm returned `Overlapping` but the caller expected `Separated`.\n\nThis is an internal "
       "invariant violation — the shapes or algorithm state are inconsistent with what the call site requires."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_text(c.error), c.display);
    EXPECT_EQ(debug_text(c.error), c.debug);
    EXPECT_STREQ(diagnostic_code(c.error), c.code);
    EXPECT_EQ(help_text(c.error), c.help);
    // A diagnostic built from a GJK error carries only its message, code and help; severity,
    // source, labels and related are all left unset.
    const Diagnostic d = to_diagnostic(c.error);
    EXPECT_EQ(d.message, c.display);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.help, c.help);
    EXPECT_FALSE(d.severity.has_value());
    EXPECT_FALSE(d.source.has_value());
    EXPECT_TRUE(d.labels.empty());
    EXPECT_TRUE(d.related.empty());
  }
}

TEST(GjkErrorStop, simplex_routines_given_an_empty_simplex_stop_with_the_rendered_report) {
  // The whole rendered report is compared, so any change to the help text or to render_report's
  // layout shows up here. The find checks below pin each part on its own.
  const std::string expected = render_report(to_diagnostic(GjkError::empty_simplex()));
  Vector2 direction{1.0, 2.0};
  Simplex empty;
  // stop_message runs the lambda and returns the text it stopped with; both routines must give the
  // identical report.
  EXPECT_EQ(stop_message([&] { simplex_contains_origin(empty, direction); }), expected);
  EXPECT_EQ(stop_message([&] { simplex_closest_point(empty, direction); }), expected);
  EXPECT_NE(expected.find("geo::gjk::empty_simplex"), std::string::npos);
  EXPECT_NE(expected.find("GJK simplex is empty — algorithm invariant violated"), std::string::npos);
  EXPECT_NE(expected.find("This indicates a bug in the GJK implementation"), std::string::npos);
}

}  // namespace
}  // namespace vemra
