// Embedded HSQLDB 1.8 as the repair sees it (DatabaseEngine): the engine older Base
// versions always used, its files under database/ (script, properties, data, backup,
// log) and its repair (RepairHsqldb).
#pragma once

#include "engine/package/DatabaseEngine.h"

namespace tavrin {

const DatabaseEngine& HsqldbEngine();

} // namespace tavrin
