// The decade grid behind the layout: the step rule and its label.
#pragma once

#include <string>

namespace vemra {

struct GridStep {
  double step_um = 0.0;     // 0.001 µm times a power of ten
  double step_dbu = 0.0;    // step_um * dbu_per_um
  double spacing_px = 0.0;  // step_dbu * zoom: at least 50 unless NaN
};

// The smallest decade step, from 0.001 µm up, whose lines lie at least 50 px
// apart. A `dbu_per_um` of 0 never reaches 50: the step grows to infinity and
// the spacing becomes NaN.
GridStep grid_step(double zoom, double dbu_per_um);

// "Grid: 1 µm" for steps of 1 µm and more (the step truncated to an unsigned
// integer), else "Grid: 10 nm" with the step in nm in its shortest form.
std::string grid_label(const GridStep& step);

}  // namespace vemra
