// The rule check of one cell: implicit grid and 45° angle rules, then the
// technology's enabled rules in table order.
#pragma once

#include "drc/violation.hpp"
#include "library/cell.hpp"
#include "technology/technology.hpp"

namespace vemra {

// Checks the cell's own shapes (never its instances); changes neither
// argument and reports no error (an internal stop inside a check ends the
// run). Violations in check order:
// 1. when the technology's grid is not 0, rule "grid.N" on every LayerId of
//    the cell (layer map order, not fixed);
// 2. rule "angle.N" (45° multiples) on every LayerId whose layer number has
//    no enabled intra-layer Angle rule;
// 3. the enabled rules in table order. Rules no check implements are listed
//    in `skipped` with their reason: MinNotch and MinArea of any scope,
//    intra-layer MinEnclosure. Inter-layer MinWidth, GridAlignment and Angle
//    rules leave no trace.
// Implicit rules have an empty description and Error severity. Each layer is
// gathered and united at most once per run.
DrcResult run_drc(const Cell& cell, const Technology& tech);

}  // namespace vemra
