// Several jobs at once: the total bar follows the files of the running jobs, so it moves
// while they run instead of jumping by whole jobs when they end together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingView.h"
#include "engine/batch/BatchJobs.h"

namespace tavrin::test {
namespace {

// The positions of the total bar while its range was the first one set, and the calls
// after that range ended.
std::vector<int> TotalPositions(const std::vector<std::string>& events, std::string* range,
                                std::vector<std::string>* after)
{
    std::vector<int> positions;
    for (const std::string& event : events) {
        const bool isRange = event.rfind("range total ", 0) == 0;
        if (!after->empty() || (isRange && !range->empty())) {
            if (isRange || event.rfind("position total ", 0) == 0)
                after->push_back(event);
        } else if (isRange) {
            *range = event.substr(12);
        } else if (event.rfind("position total ", 0) == 0) {
            positions.push_back(std::stoi(event.substr(15)));
        }
    }
    return positions;
}

TEST(BatchJobsProgress, TheTotalBarMovesWithTheFilesOfTheJobsRunningSideBySide)
{
    for (const int jobsAtOnce : {2, 3}) {
        RecordingView view;
        view.jobs = {{"/a.odb"}, {"/b.odb"}, {"/c.odb"}};
        std::atomic<int> running{1};
        ThreadContext context;
        context.view = &view;
        context.running = &running;
        context.jobsAtOnce = jobsAtOnce;
        BatchJobSteps steps;
        steps.run = [](int index, ThreadContext& job) {
            job.view->SetProgressRange(ProgressBar::File, 8);
            for (int member = 1; member <= 8; ++member)
                job.view->SetProgressPosition(ProgressBar::File, member);
            // A job's own count of jobs done is the batch's business.
            job.view->SetProgressPosition(ProgressBar::Total, index + 1);
        };
        EXPECT_EQ(RunBatchJobs(context, 3, steps), 3);

        std::string range;
        std::vector<std::string> after;
        const std::vector<int> positions = TotalPositions(view.events, &range, &after);
        // At the end the bar counts jobs again, as the batch that set its range does.
        EXPECT_EQ(after, (std::vector<std::string>{"range total 3", "position total 3"})) << jobsAtOnce;
        EXPECT_EQ(range, "300") << jobsAtOnce;
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.front(), 0);
        EXPECT_EQ(positions.back(), 300) << jobsAtOnce;
        for (std::size_t i = 1; i < positions.size(); ++i)
            EXPECT_LT(positions[i - 1], positions[i]) << jobsAtOnce << " never back, never the same twice";
        // Steps of an eighth of a job, not three jumps of a whole one.
        EXPECT_GE(positions.size(), 3u * 8u) << jobsAtOnce;
        for (std::size_t i = 1; i < positions.size(); ++i)
            EXPECT_LE(positions[i] - positions[i - 1], 2 * 13) << jobsAtOnce;
    }
}

} // namespace
} // namespace tavrin::test
