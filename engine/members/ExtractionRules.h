// What the steps after extraction ask of it for single members: how much of a member
// that does not come out whole is worth keeping, and whose reports they decide by. The
// database engines answer (DatabaseEngines), so the extraction names no database file.
#pragma once

#include <string>

namespace tavrin {

enum class SalvageRule {
    None,       // all or nothing: a cut XML document or picture is worse than none
    WholeLines, // the readable start up to its last line end (a cut line is worse than none)
    Bytes,      // the readable start as it inflated
};

struct ExtractionRules {
    // By the member's name as the package holds it; none: every member all or nothing.
    SalvageRule (*salvageRuleFor)(const std::string& name) = nullptr;
    // By the member's path in the package folder (SafeMemberPath); none: no report is
    // kept beyond the bounded list.
    bool (*reportWanted)(const std::string& path) = nullptr;

    SalvageRule SalvageRuleOf(const std::string& name) const
    {
        return salvageRuleFor != nullptr ? salvageRuleFor(name) : SalvageRule::None;
    }
    bool ReportWanted(const std::string& path) const { return reportWanted != nullptr && reportWanted(path); }
};

} // namespace tavrin
