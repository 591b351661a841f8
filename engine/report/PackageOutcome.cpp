/*
 * Reduces a package report to a short outcome for the user. HasLosses looks for any sign of loss,
 * and FurtherPackageFellShort applies it to a file's second and later packages. OutcomeOf combines
 * both with the report's result and the repair's no-damage answer, and ToString gives the words.
 */
#include "engine/report/PackageOutcome.h"

#include <algorithm>

namespace tavrin {

bool HasLosses(const PackageReport& report)
{
    // Any one of these alone is a loss, whatever the members say.
    if (report.result == PackageResult::SavedWithLosses || report.lostNotListed > 0 || report.failedNotListed > 0 ||
        !report.leftOut.empty() || !report.picturesNotCopied.empty())
        return true;
    for (const MemberReport& member : report.members) {
        // Only a Written member without a CRC mismatch counts as whole: CutShort and Salvaged
        // members are losses even though bytes were written.
        if (member.outcome != MemberOutcome::Written || member.crcCheck == CrcCheck::Mismatch)
            return true;
    }
    return std::any_of(report.databaseRepairs.begin(), report.databaseRepairs.end(),
                       [](const DatabaseRepair& repair) { return repair.rowsMayBeLost; });
}

bool FurtherPackageFellShort(const PackageReport& further)
{
    switch (further.result) {
    case PackageResult::Repaired:
    // A further package that reached Repaired or Saved still falls short if it has losses; every
    // other result, SavedWithLosses included, counts as falling short.
    case PackageResult::Saved: return HasLosses(further);
    default: return true;
    }
}

PackageOutcome OutcomeOf(const PackageReport& report, bool noDamage)
{
    switch (report.result) {
    case PackageResult::NotStarted: return PackageOutcome::Pending;
    case PackageResult::Repaired:
    case PackageResult::Saved:
    case PackageResult::SavedWithLosses:
        if (HasLosses(report) || std::any_of(report.furtherPackages.begin(), report.furtherPackages.end(),
                                             [](const PackageReport& further) { return FurtherPackageFellShort(further); }))
            return PackageOutcome::RepairedWithLosses;
        // noDamage only matters once no loss is found anywhere.
        return noDamage ? PackageOutcome::NoDamageFound : PackageOutcome::Repaired;
    case PackageResult::SaveFailed:
        // A package that gave nothing to save was never repaired in the first place.
        return report.members.empty() ? PackageOutcome::NotRepaired : PackageOutcome::NotSaved;
    case PackageResult::SaveStopped: return PackageOutcome::NotSaved;
    default: return PackageOutcome::NotRepaired;
    }
}

const char* ToString(PackageOutcome outcome)
{
    switch (outcome) {
    case PackageOutcome::Pending: return "";
    case PackageOutcome::NoDamageFound: return "no damage found";
    case PackageOutcome::Repaired: return "repaired";
    case PackageOutcome::RepairedWithLosses: return "repaired with losses";
    case PackageOutcome::NotRepaired: return "not repaired";
    case PackageOutcome::NotSaved: return "not saved";
    }
    return "";
}

} // namespace tavrin
