#include "engine/batch/RepairBatch.h"

#include <optional>
#include <string>

#include "engine/batch/BatchJobs.h"
#include "engine/batch/BatchLog.h"
#include "engine/batch/ControlStates.h"
#include "engine/batch/PackageRepair.h"
#include "engine/batch/Workspace.h"

namespace tavrin {

void StartRepair(ThreadContext& context)
{
    BatchReporter& view = *context.view;
    WindowView& window = WindowOf(context);
    if (IsRealDirectory(GetWorkspaceRoot())) {
        ShowWorkspaceReleased(window);
        WipeWorkspace();
    }
    ShowRepairStarting(window);
    context.running->store(1);
    view.ClearLog();
    view.SetProgressPosition(ProgressBar::File, 0);
    view.SetProgressPosition(ProgressBar::Total, 0);
    if (context.report != nullptr)
        context.report->packages.clear();
}

int RepairThreadProc(ThreadContext& context)
{
    BatchReporter& view = *context.view;
    WindowView& window = WindowOf(context);
    const int count = view.JobCount();
    // The root must be our own private folder before anything is extracted into it.
    const WorkspaceCheck workspace = EnsureWorkspaceRoot();
    if (!workspace.usable)
        view.MessageBox("The work folder cannot be used: " + workspace.error, "Tavrin Lumiq", kMbOkInformation);

    view.ShowProgressControls(true);
    ShowRepairRunning(window);
    view.SetProgressRange(ProgressBar::Total, count);
    view.SetProgressPosition(ProgressBar::Total, 0);

    // Every job gets its report; the front end's, when it asked for one.
    BatchReport unreported;
    BatchReport& batch = context.report != nullptr ? *context.report : unreported;
    if (batch.packages.size() < static_cast<std::size_t>(count))
        batch.packages.resize(static_cast<std::size_t>(count)); // no job's entry moves while jobs run
    static_assert(ThreadContext{}.memberMemoryBytes == TreeMemoryBudget::kDefaultBytes,
                  "a front end's default budget is the one TreeMemoryBudget gives its reasons for");
    // The members the repair keeps in memory reach the save through the report's trees:
    // without a report to keep them in, every member is a file.
    const auto memory =
        std::make_shared<TreeMemoryBudget>(context.report != nullptr ? context.memberMemoryBytes : 0);
    BatchJobSteps steps;
    steps.stopsBefore = [&context](int) { return context.running->load() == 0; };
    steps.run = [&batch, &workspace, &memory](int i, ThreadContext& job) {
        BatchReporter& log = *job.view;
        const std::string path = log.JobPath(i);
        PackageReport& report = ReportFor(batch, i, path);
        report = RepairPackage(RepairJob{path, PackageFolder(path, i), workspace.error, memory}, job);
        std::optional<int> state = JobStateAfterRepair(report.result);
        // A file whose first package gave nothing may still hold others to save.
        for (const PackageReport& further : report.furtherPackages)
            if (further.result == PackageResult::Repaired)
                state = 1;
        if (state)
            log.SetJobState(i, *state);
        log.SetProgressPosition(ProgressBar::Total, i + 1);
    };
    if (const int stoppedAt = RunBatchJobs(context, count, steps); stoppedAt < count)
        LogStoppedJobs(view, batch, stoppedAt, count,
                       " file is not extracting as process has been stop by the user.... \r\n", " not Repaired....\r\n",
                       PackageResult::StoppedBefore);

    EndBatch(context, count, "Repairing process completed....\r\n");
    ShowRepairFinished(window);
    return 1;
}

bool ConfirmStop(ThreadContext& context)
{
    if (context.view->MessageBox("Are you sure to stop the running process?", "Tavrin Lumiq", kMbYesNoQuestion) != kIdYes)
        return false;
    ShowStopRequested(WindowOf(context));
    context.running->store(0);
    return true;
}

} // namespace tavrin
