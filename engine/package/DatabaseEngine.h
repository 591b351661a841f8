// A database engine a package can embed, as the repair sees it: how to tell that a
// package folder holds its database, the connection resource a database document
// names it by, which members its repair reads and how much of a broken one is worth
// keeping, and the repair itself. Each engine describes itself in its own folder
// (HsqldbEngine, FirebirdEngine); the repair's steps go through the table of them
// (DatabaseEngines) and name no engine and no database file. A new engine is a new
// descriptor and one line in the table.
#pragma once

#include <string>
#include <vector>

#include "engine/members/ExtractionRules.h"
#include "engine/members/PackageTree.h"
#include "engine/report/BatchReport.h"

namespace tavrin {

struct DatabaseEngine {
    const char* name;               // for people: "HSQLDB", "Firebird"
    const char* connectionResource; // what content.xml names it by: "sdbc:embedded:hsqldb"
    // The folder of the package whose files its repair reads and writes as files
    // ("database/"): files of the tree from their extraction on (PackageTree::OnDisk).
    const char* filesFolder;
    // Whether the package holds this engine's database.
    bool (*embeds)(const PackageTree& tree);
    // Whether the repair decides by the extraction's report of the member at `path`
    // (relative to the package folder).
    bool (*readsMember)(const std::string& path);
    // How much of the member named `name` (as the package holds it) is kept when it
    // does not come out whole.
    SalvageRule (*salvageRuleFor)(const std::string& name);
    // Repairs the package's database after extraction, so that it opens with the rows
    // that survived; `reports` are the extraction's reports of every member readsMember
    // names, in the package folder (filesFolder). The changes made, in the order made.
    std::vector<DatabaseRepair> (*repair)(PackageTree& tree, const std::vector<MemberReport>& reports);
};

} // namespace tavrin
