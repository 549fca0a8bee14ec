/*
 * Turns a GjkError into the texts of its diagnostic: a one-line message, a debug form, a stable
 * code and a two-paragraph help text. Each function switches on the kind, and every enumerator
 * returns inside the switch, so the return after it is reached only for a value outside the enum.
 */
#include "geo/gjk_error.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace vemra {

std::string display_text(const GjkError& e) {
  switch (e.kind) {
    case GjkError::Kind::EmptySimplex:
      return "GJK simplex is empty — algorithm invariant violated";
    case GjkError::Kind::UnexpectedProximity:
      // fmt::format copies the viewed names into the returned string.
      return fmt::format("unexpected proximity: expected {}, got {}", e.expected, e.actual);
  }
  return {};
}

std::string debug_text(const GjkError& e) {
  switch (e.kind) {
    case GjkError::Kind::EmptySimplex:
      return "EmptySimplex";
    case GjkError::Kind::UnexpectedProximity:
      // The doubled braces print literal braces, and the names are wrapped by quoted.
      return fmt::format("UnexpectedProximity {{ expected: {}, actual: {} }}", quoted(e.expected), quoted(e.actual));
  }
  return {};
}

const char* diagnostic_code(const GjkError& e) {
  switch (e.kind) {
    case GjkError::Kind::EmptySimplex:
      return "geo::gjk::empty_simplex";
    case GjkError::Kind::UnexpectedProximity:
      return "geo::gjk::unexpected_proximity";
  }
  // An empty literal rather than a null pointer.
  return "";
}

std::string help_text(const GjkError& e) {
  switch (e.kind) {
    case GjkError::Kind::EmptySimplex:
      return "The GJK simplex must always contain at least one support point when `simplex_contains_origin` "
             "or `simplex_closest_point` is called.\n\n"
             "This indicates a bug in the GJK implementation or a caller that passed degenerate shapes (e.g. a "
             "polygon with zero vertices).";
    case GjkError::Kind::UnexpectedProximity:
      // The arguments go actual first, since the sentence names the outcome before the
      // expectation.
      return fmt::format(
          "The GJK algorithm returned `{}` but the caller expected `{}`.\n\n"
          "This is an internal invariant violation — the shapes or algorithm state are inconsistent with what "
          "the call site requires.",
          e.actual, e.expected);
  }
  return {};
}

}  // namespace vemra
