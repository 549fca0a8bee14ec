// Conversions between the kernel's coordinates and the library's, and small
// facts about one contour (its box, its orientation); the library's failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "errors/stop.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/ring.hpp"

namespace vemra::clipper_bridge {

ClipperLib::cInt scaled(double v) {
  // ±inf is clamped here.
  const double s = std::clamp(v * kScale, -kMaxScaled, kMaxScaled);
  // Rounded as std::llround rounds, without the call: within ±2^60 the
  // truncation and the fraction it leaves are both exact.
  const auto whole = static_cast<ClipperLib::cInt>(s);
  const double fraction = s - static_cast<double>(whole);
  // Truncation goes toward zero, so the fraction keeps the sign of s and the two tests round half
  // away from zero. For example, s = 2.5 gives whole 2 and fraction 0.5, so 3; s = -1.5 gives
  // whole -1 and fraction -0.5, so -2.
  return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

ClipperLib::cInt scaled_by_llround(double v) {
  // Same clamp as scaled, then std::llround, which also rounds half away from zero, so both give
  // the same result for the same input.
  return static_cast<ClipperLib::cInt>(std::llround(std::clamp(v * kScale, -kMaxScaled, kMaxScaled)));
}

namespace {

int32_t to_i32(ClipperLib::cInt v) {
  // Values outside the int32 range are pinned to its nearest end rather than wrapped.
  return static_cast<int32_t>(
      std::clamp<ClipperLib::cInt>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ClipperLib::Path to_scaled_path(const std::vector<Vector2>& points) {
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const Vector2& p : points) {
    if (std::isnan(p.x) || std::isnan(p.y)) continue;
    path.emplace_back(scaled(p.x), scaled(p.y));
  }
  return path;
}

ClipperLib::Path to_int_path(const std::vector<Vertex>& points) {
  ClipperLib::Path path;
  path.reserve(points.size());
  // Vertex coordinates are copied unscaled (no kScale), unlike to_scaled_path.
  for (const Vertex& p : points) path.emplace_back(p.x, p.y);
  return path;
}

std::vector<Vector2> from_scaled_path(const ClipperLib::Path& path) {
  std::vector<Vector2> points;
  points.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path)
    points.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
  return points;
}

std::vector<Vertex> from_int_path(const ClipperLib::Path& path) {
  std::vector<Vertex> points;
  points.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) points.push_back({to_i32(p.X), to_i32(p.Y)});
  return points;
}

int box_orientation(const ClipperLib::Path& path) {
  if (path.size() != 4) return 2;
  for (size_t i = 0; i < 4; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % 4];
    // An edge that changes both x and y is diagonal, so the contour is not a box; a contour whose
    // points are all equal passes this test and gets 0 from the area sign.
    if (a.X != b.X && a.Y != b.Y) return 2;
  }
  // Exactly: scaled coordinates reach 2^60.
  return ring_area_sign<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(path);
}

int orientation(const ClipperLib::Path& path) {
  // The doubled area is kept in 128 bits so that its sign stays exact.
  const __int128 a = doubled_area(path);
  return a > 0 ? 1 : a < 0 ? -1 : 0;
}

Box64 path_box(const ClipperLib::Path& p) {
  // Starting from inverted extremes, the first point sets all four sides, and a contour with no
  // points keeps x1 < x0.
  Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const ClipperLib::IntPoint& q : p) {
    b.x0 = std::min<int64_t>(b.x0, q.X), b.y0 = std::min<int64_t>(b.y0, q.Y);
    b.x1 = std::max<int64_t>(b.x1, q.X), b.y1 = std::max<int64_t>(b.y1, q.Y);
  }
  return b;
}

void library_failed(std::string_view what) {
  stop("internal error: polygon overlay library failed: " + std::string(what));
}

}  // namespace vemra::clipper_bridge
