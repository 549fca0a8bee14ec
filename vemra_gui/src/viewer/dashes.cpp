#include "viewer/dashes.hpp"

#include <algorithm>
#include <cmath>

namespace vemra {

namespace {

// Narrows [t_min, t_max] to the parameters (pixels from a along unit
// direction u) whose point lies within [lo, hi] on one axis. False when
// nothing is left.
bool clip_axis(double a, double u, double lo, double hi, double& t_min, double& t_max) {
  if (u == 0.0) return a >= lo && a <= hi;
  double t0 = (lo - a) / u;
  double t1 = (hi - a) / u;
  if (t0 > t1) std::swap(t0, t1);
  t_min = std::max(t_min, t0);
  t_max = std::min(t_max, t1);
  return t_min <= t_max;
}

}  // namespace

std::vector<DashSpan> dash_spans(Vector2 a, Vector2 b, double dash, double gap, ScreenRect visible) {
  std::vector<DashSpan> spans;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || length < 0.001) return spans;
  const double ux = dx / length;
  const double uy = dy / length;

  double enter = 0.0;
  double leave = length;
  if (!clip_axis(a.x, ux, visible.min.x, visible.max.x, enter, leave)) return spans;
  if (!clip_axis(a.y, uy, visible.min.y, visible.max.y, enter, leave)) return spans;

  const double period = dash + gap;
  // Counting periods rather than adding them up keeps far dashes where the
  // pattern puts them.
  double k = std::floor(enter / period);
  for (double t = k * period; t < leave; t = ++k * period) {
    const double end = std::min(t + dash, length);
    if (end >= enter) spans.push_back({t, end});
  }
  return spans;
}

}  // namespace vemra
