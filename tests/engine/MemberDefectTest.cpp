/*
 * Checks that each member defect from None through CrcMismatch has its own code and, apart from
 * None, non-empty words. It also pins two codes scripts read, and shows how a system error is
 * added to the read-failure text.
 */
#include "engine/report/MemberDefect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavrin {
namespace {

TEST(MemberDefect, EveryDefectHasItsOwnCodeAndWords)
{
    std::set<std::string> codes;
    // The loop steps through the enum's integer values, so it visits every defect that lies
    // between None and CrcMismatch.
    for (int i = static_cast<int>(MemberDefect::None); i <= static_cast<int>(MemberDefect::CrcMismatch); ++i) {
        const auto defect = static_cast<MemberDefect>(i);
        EXPECT_TRUE(codes.insert(DefectCode(defect)).second) << DefectCode(defect);
        if (defect != MemberDefect::None) {
            EXPECT_STRNE(DefectText(defect), "") << DefectCode(defect);
        }
    }
    // Codes are read by scripts: these must not change.
    EXPECT_STREQ(DefectCode(MemberDefect::CrcMismatch), "crc-mismatch");
    EXPECT_STREQ(DefectCode(MemberDefect::SizesLost), "sizes-lost");
    EXPECT_EQ(DefectText(MemberDefect::ReadFailed, "Input/output error"), "reading the package failed: Input/output error");
}

} // namespace
} // namespace tavrin
