// Embedded Firebird as the repair sees it (DatabaseEngine): told by database/firebird.fbk
// or database/firebird.fdb, its backup salvaged record by record (RepairFirebird).
#pragma once

#include "engine/package/DatabaseEngine.h"

namespace tavrin {

const DatabaseEngine& FirebirdEngine();

} // namespace tavrin
