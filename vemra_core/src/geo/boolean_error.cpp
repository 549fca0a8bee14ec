/*
 * Turns a BooleanError into its user-facing message, debug form, diagnostic code and advice text
 * by switching on its kind, filling in the shape index and, for a degenerate polygon, the vertex
 * count; Vector2Error, which has a single kind, gets fixed strings.
 */
#include "geo/boolean_error.hpp"

#include <fmt/format.h>

namespace vemra {

std::string display_text(const BooleanError& e) {
  switch (e.kind) {
    case BooleanError::Kind::InvalidFloat:
      return fmt::format("float boolean operation received a non-finite coordinate (NaN or ±∞) in shape {}",
                         e.shape_index);
    case BooleanError::Kind::DegeneratePolygon:
      return fmt::format(
          "integer boolean operation received a degenerate polygon: shape {} has {} vertices (minimum 3)",
          e.shape_index, e.vertex_count);
  }
  // Reached only when kind holds a value outside the two enumerators; the message is then empty.
  return {};
}

std::string debug_text(const BooleanError& e) {
  switch (e.kind) {
    case BooleanError::Kind::InvalidFloat:
      // Doubled braces are fmt's escape for literal braces, so shape_index 0 yields "InvalidFloat
      // { shape_index: 0 }".
      return fmt::format("InvalidFloat {{ shape_index: {} }}", e.shape_index);
    case BooleanError::Kind::DegeneratePolygon:
      return fmt::format("DegeneratePolygon {{ shape_index: {}, vertex_count: {} }}", e.shape_index, e.vertex_count);
  }
  return {};
}

const char* diagnostic_code(const BooleanError& e) {
  switch (e.kind) {
    case BooleanError::Kind::InvalidFloat:
      return "geo::boolean::invalid_float";
    case BooleanError::Kind::DegeneratePolygon:
      return "geo::boolean::degenerate_polygon";
  }
  // Same fallthrough as the other switches: an out-of-range kind gets an empty code.
  return "";
}

std::string help_text(const BooleanError& e) {
  switch (e.kind) {
    case BooleanError::Kind::InvalidFloat:
      // The positional {0} appears twice, so the shape index is passed once and printed in both
      // paragraphs.
      return fmt::format(
          "All float coordinates must be finite. Shape {0} contains NaN or ±∞.\n\n"
          "This usually means the shape was produced by an intermediate computation (offset, stroke, or "
          "prior boolean) that encountered a degenerate input — for example, a zero-length path segment or "
          "an extremely acute angle. Check the geometry that produced shape {0}.",
          e.shape_index);
    case BooleanError::Kind::DegeneratePolygon:
      // {0} is the shape index and {1} the vertex count, e.g. index 2 with 1 vertex reads "Polygon
      // at index 2 has only 1 vertices."
      return fmt::format(
          "Polygon at index {0} has only {1} vertices.\n\n"
          "A valid polygon requires at least 3 vertices. This can happen when an upstream operation "
          "(offset, clip, or quadtree decomposition) reduces a polygon to a line or point. Inspect the "
          "geometry that produced shape {0}.",
          e.shape_index, e.vertex_count);
  }
  return {};
}

// The only kind is ZeroLength, so the parameter is unnamed and each text is constant.
std::string display_text(const Vector2Error&) {
  return "cannot normalize a zero-length vector";
}

std::string debug_text(const Vector2Error&) {
  return "ZeroLength";
}

std::string help_text(const Vector2Error&) {
  return "The vector has zero magnitude — normalizing it would produce NaN.\n\n"
         "This usually means two vertices are coincident (identical coordinates). Check the geometry that "
         "produced this vector for duplicate points or zero-length edges.";
}

}  // namespace vemra
