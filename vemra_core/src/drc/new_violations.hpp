// What an insertion newly introduces: violations are compared between a check
// before and a check after by a fingerprint that carries no location.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drc/violation.hpp"

namespace vemra {

// "{rule}|{layer}:{datatype}|{other layer or -}|{message}|{actual, 3 decimals}",
// e.g. "width_m1|1:0|-|measured width: 50 DBU|50.000".
std::string violation_fingerprint(const Violation& v);

// The warning shown for a new violation:
// "DRC [{rule}] L{layer}:{datatype}{ ↔ L{other}:{datatype}}  actual={}  required={}  — {message}",
// actual in its shortest round-trip form (50, 12.25).
std::string violation_warning_text(const Violation& v);

// Indexes into `after`, ascending, of the violations that `before` does not
// account for: a fingerprint met k times before and k' times after yields
// its last k' - k occurrences in `after` (none when k' <= k). Two new equal
// violations are thus both new, and a second equal finding elsewhere in the
// cell is new too.
std::vector<size_t> new_violation_indexes(const std::vector<Violation>& before, const std::vector<Violation>& after);

}  // namespace vemra
