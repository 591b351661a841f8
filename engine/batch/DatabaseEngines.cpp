/*
 * Keeps the engines in one fixed order, Firebird then HSQLDB, and answers each question about a
 * package by asking the engines in that order and taking the first that claims it.
 */
#include "engine/batch/DatabaseEngines.h"

#include "engine/firebird/FirebirdEngine.h"
#include "engine/hsqldb/HsqldbEngine.h"

namespace tavrin {
namespace {

SalvageRule AnySalvageRule(const std::string& name)
{
    for (const DatabaseEngine* engine : DatabaseEngines())
        if (const SalvageRule rule = engine->salvageRuleFor(name); rule != SalvageRule::None)
            return rule;
    return SalvageRule::None;
}

bool AnyReadsMember(const std::string& path)
{
    for (const DatabaseEngine* engine : DatabaseEngines())
        if (engine->readsMember(path))
            return true;
    return false;
}

} // namespace

std::span<const DatabaseEngine* const> DatabaseEngines()
{
    static const DatabaseEngine* const kEngines[] = {&FirebirdEngine(), &HsqldbEngine()};
    return kEngines;
}

const DatabaseEngine& EmbeddedEngine(const PackageTree& tree)
{
    for (const DatabaseEngine* engine : DatabaseEngines())
        if (engine->embeds(tree))
            return *engine;
    // When no engine embeds the tree, the last in the table, HSQLDB, is taken.
    return *DatabaseEngines().back();
}

ExtractionRules DatabaseExtractionRules()
{
    return ExtractionRules{AnySalvageRule, AnyReadsMember};
}

} // namespace tavrin
