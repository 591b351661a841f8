// The database engines the repair knows, in one table: the repair's steps go through
// it and never name an engine. A folder is asked of each in turn which one it embeds;
// HSQLDB, which older Base versions used without marking it, comes last and takes any.
#pragma once

#include <span>
#include <string>

#include "engine/members/ExtractionRules.h"
#include "engine/package/DatabaseEngine.h"

namespace tavrin {

std::span<const DatabaseEngine* const> DatabaseEngines();

// The engine whose database the package holds.
const DatabaseEngine& EmbeddedEngine(const PackageTree& tree);

// The extraction's rules from every engine: a member keeps the readable start the first
// engine that salvages it asks for, and its report is kept when any engine reads it
// (which engine the package embeds is known only once its members are out).
ExtractionRules DatabaseExtractionRules();

} // namespace tavrin
