// Whether a repaired package was whole to begin with, so the user hears "no damage
// found" instead of "repaired": read from the package's own central directory.
#pragma once

#include "engine/report/BatchReport.h"

namespace tavrin {

// True when nothing about the package was damaged: every member was read with the
// sizes and CRC its headers recorded, nothing had to be regenerated, completed or
// renamed, and the package's own central directory lists exactly these members (so
// ordinary ZIP readers open the original as it is). Reads the package at report.path.
bool FoundNoDamage(const PackageReport& report);

} // namespace tavrin
