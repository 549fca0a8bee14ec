/*
 * Draws the decade grid behind the layout. grid_step picks the step, grid_label formats it for the
 * corner, and draw_grid turns the visible rectangle into a range of line indices on each axis,
 * converting each index back to a window position. The y indices run the opposite way to the
 * window because world y points up.
 */
#include "viewer/viewport/grid.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "util/numeric.hpp"
#include "util/text.hpp"
#include "viewer/viewport/viewport.hpp"

namespace vemra {

namespace {

constexpr Stroke kGridStroke{1.0f, Rgba{40, 40, 40, 255}};
constexpr Stroke kAxisStroke{2.0f, Rgba{80, 80, 80, 255}};
constexpr Rgba kLabelColor{255, 255, 255, 255};

}  // namespace

GridStep grid_step(double zoom, double dbu_per_um) {
  // Terminates: at worst the step overflows to infinity, and infinity times a
  // zero unit is NaN, which is not below 50.
  double step = 0.001;
  while (step * dbu_per_um * zoom < 50.0) step *= 10.0;
  // Example: dbu_per_um 1000 and zoom 0.1 give spacings of 0.1, 1, 10 and 100 px for steps 0.001
  // to 1 µm, so the step is 1 µm, step_dbu 1000 and spacing 100 px.
  const double step_dbu = dbu_per_um * step;
  return {step, step_dbu, zoom * step_dbu};
}

std::string grid_label(const GridStep& step) {
  if (step.step_um >= 1.0) return fmt::format("Grid: {} µm", saturate_u32(step.step_um));
  return fmt::format("Grid: {} nm", format_float(step.step_um * 1000.0));
}

void Viewport::draw_grid(Painter& painter, ScreenRect rect, double dbu_per_um) const {
  const GridStep step = grid_step(zoom, dbu_per_um);
  const double s = step.spacing_px;

  // 64-bit loop counters: a bound may saturate at the 32-bit limit.
  const int64_t i_first = floor_i32((double{rect.min.x} - offset.x) / s);
  const int64_t i_last = ceil_i32((double{rect.max.x} - offset.x) / s);
  for (int64_t i = i_first; i <= i_last; ++i) {
    const float x = static_cast<float>(double{offset.x} + zoom * (step.step_dbu * static_cast<double>(i)));
    if (!std::isfinite(x)) continue;
    // Index 0 is the line through the world origin, drawn with the thicker axis stroke.
    painter.line({x, rect.min.y}, {x, rect.max.y}, i == 0 ? kAxisStroke : kGridStroke);
  }
  // The window y grows downward, so rect.max.y gives the lowest index and rect.min.y the highest.
  const int64_t j_first = floor_i32((double{offset.y} - rect.max.y) / s);
  const int64_t j_last = ceil_i32((double{offset.y} - rect.min.y) / s);
  for (int64_t j = j_first; j <= j_last; ++j) {
    const float y = static_cast<float>(double{offset.y} - zoom * (step.step_dbu * static_cast<double>(j)));
    if (!std::isfinite(y)) continue;
    painter.line({rect.min.x, y}, {rect.max.x, y}, j == 0 ? kAxisStroke : kGridStroke);
  }

  // A NaN spacing fails this comparison, so the label is hidden along with the lines.
  if (s > 30.0) {
    painter.text({rect.min.x + 10.0f, rect.min.y + 10.0f}, TextAnchor::LeftTop, FontFamily::Monospace, 12.0f,
                 kLabelColor, grid_label(step));
  }
}

}  // namespace vemra
