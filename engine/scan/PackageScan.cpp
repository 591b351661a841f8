/*
 * Opens a package, scans it for members with an UnsizedMemberRecovery that sizes members whose
 * sizes were lost, and logs each step. The recovery's lost members and the overflow counts of both
 * the recovery and the scanner are moved onto the ScannedPackage, which stays open for the
 * extraction.
 */
#include "engine/scan/PackageScan.h"

#include <cerrno>

#include "engine/scan/PackageScanner.h"
#include "engine/scan/UnsizedMemberRecovery.h"
#include "platform/SystemError.h"

namespace tavrin {

PackageScan ScanPackage(const std::string& path, ThreadContext& context)
{
    BatchReporter& view = *context.view;
    PackageScan scan;
    ScannedPackage& package = scan.package;
    // errno is read right after Open fails, so nothing that may set it can come between; `opened`
    // then stays false and `entries` empty.
    if (!package.Open(path)) {
        scan.openError = platform::SystemErrorText(errno);
        view.MessageBox(scan.openError, "Tavrin Lumiq", kMbOkInformation);
        return scan;
    }
    scan.opened = true;

    view.AddLogLine(path + " file is open....\r\n", kBlack);
    PackageScanner scanner(context.running);
    scanner.KeepBrokenMembers(kMaxFailedMembersListed);
    // The sizer reads the same fd and stops on the same running flag; it must outlive Scan, since
    // TakeLost is read afterwards.
    UnsizedMemberRecovery sizer(package.fd(), package.length(), context.running);
    scanner.Scan(package.fd(), package.length(), scan.entries, &sizer);
    package.lost = sizer.TakeLost();
    package.lostNotKept = sizer.LostNotKept();
    package.brokenNotKept = scanner.BrokenNotKept();
    // 0 means no read failed; the offset is where the first failed read stopped.
    if (scanner.ReadError() != 0) {
        const std::string text = platform::SystemErrorText(scanner.ReadError());
        view.AddLogLine(path + " reading the file failed after " + std::to_string(scanner.ReadErrorOffset()) +
                            " bytes (" + text + "), no member after that point could be found....\r\n",
                        kRed);
        package.readError = text;
    }
    // A file in which no member was found (no package at all) is not said to be extracted.
    const bool anyFound = !scan.entries.empty() || !package.lost.empty() || package.lostNotKept > 0 ||
                          package.brokenNotKept > 0;
    view.AddLogLine(anyFound ? path + " file is extracted....\r\n"
                             : path + " file is scanned, no package member was found in it....\r\n",
                    kBlack);
    // The scan is over, but the extraction keeps reading this very file.
    view.AddLogLine(path + " file is closed....\r\n", kBlack);
    return scan;
}

} // namespace tavrin
