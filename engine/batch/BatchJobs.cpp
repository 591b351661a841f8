#include "engine/batch/BatchJobs.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/batch/JobLogBuffer.h"

namespace tavrin {
namespace {

// Steps of the total bar for each job while several run at once: a bar a few hundred
// pixels wide and a percentage with two decimals show no finer step.
constexpr int kStepsPerJob = 100;

class ConcurrentJobs {
public:
    ConcurrentJobs(ThreadContext& context, int count, const BatchJobSteps& steps)
        : context_(context), view_(*context.view), count_(count),
          stepsPerJob_(count <= std::numeric_limits<int>::max() / kStepsPerJob ? kStepsPerJob : 1), steps_(steps),
          stoppedAt_(count), logs_(static_cast<std::size_t>(count)), running_(static_cast<std::size_t>(count), 0.0)
    {
    }

    int Run(int workers)
    {
        {
            std::lock_guard lock(frontEnd_);
            view_.ShowTotalProgressOnly(true);
            // Steps within each job, so that the bar moves while jobs run side by side
            // instead of jumping by whole jobs when they end together.
            view_.SetProgressRange(ProgressBar::Total, count_ * stepsPerJob_);
            view_.SetProgressPosition(ProgressBar::Total, 0);
        }
        std::vector<std::thread> threads;
        try {
            for (int i = 1; i < workers; ++i)
                threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads: the jobs still run, fewer at a time.
        }
        Work();
        for (std::thread& thread : threads)
            thread.join();
        // Back to one step a job, the range the batch set and counts its jobs in.
        view_.SetProgressRange(ProgressBar::Total, count_);
        view_.SetProgressPosition(ProgressBar::Total, done_);
        return stoppedAt_;
    }

private:
    // Takes the next job, unless the batch stops before it; -1 when there is none.
    int Next()
    {
        std::lock_guard lock(dispatch_);
        if (stopped_ || next_ >= count_)
            return -1;
        std::lock_guard frontEnd(frontEnd_);
        if (steps_.stopsBefore && steps_.stopsBefore(next_)) {
            stopped_ = true;
            stoppedAt_ = next_;
            return -1;
        }
        return next_++;
    }

    void Work()
    {
        for (int index; (index = Next()) >= 0;) {
            std::string path;
            {
                std::lock_guard lock(frontEnd_);
                path = view_.JobPath(index);
            }
            auto log = std::make_unique<JobLogBuffer>(
                view_, frontEnd_, index, path, [this](int job, double fraction) { FileProgress(job, fraction); });
            ThreadContext own = context_;
            own.view = log.get();
            steps_.run(index, own);
            Finished(index, std::move(log));
        }
    }

    void FileProgress(int index, double fraction)
    {
        std::lock_guard lock(frontEnd_);
        running_[static_cast<std::size_t>(index)] = fraction;
        ShowTotalLocked();
    }

    // Jobs done count whole; a running job counts by how far its file is. The bar never
    // goes back.
    void ShowTotalLocked()
    {
        int position = done_ * stepsPerJob_;
        for (const double fraction : running_)
            position += static_cast<int>(fraction * stepsPerJob_);
        position = std::min(position, count_ * stepsPerJob_);
        if (position <= totalShown_)
            return;
        totalShown_ = position;
        view_.SetProgressPosition(ProgressBar::Total, position);
    }

    // Hands over every block that is next in the order of the jobs.
    void Finished(int index, std::unique_ptr<JobLogBuffer> log)
    {
        std::lock_guard lock(frontEnd_);
        logs_[static_cast<std::size_t>(index)] = std::move(log);
        running_[static_cast<std::size_t>(index)] = 0.0;
        ++done_;
        while (shown_ < count_ && logs_[static_cast<std::size_t>(shown_)]) {
            logs_[static_cast<std::size_t>(shown_)]->ReplayLocked();
            logs_[static_cast<std::size_t>(shown_)].reset();
            ++shown_;
        }
        ShowTotalLocked();
    }

    ThreadContext& context_;
    BatchReporter& view_;
    const int count_;
    const int stepsPerJob_;
    const BatchJobSteps& steps_;

    std::mutex dispatch_; // taken before frontEnd_ when both are held
    int next_ = 0;
    bool stopped_ = false;
    int stoppedAt_;

    std::mutex frontEnd_; // every call on the front end's reporter while jobs run
    std::vector<std::unique_ptr<JobLogBuffer>> logs_; // done jobs whose block waits for an earlier one
    int shown_ = 0;
    int done_ = 0;
    std::vector<double> running_; // how far the file of each running job is, 0 otherwise
    int totalShown_ = 0;
};

} // namespace

int RunBatchJobs(ThreadContext& context, int count, const BatchJobSteps& steps)
{
    const int workers = std::min(context.jobsAtOnce, count);
    if (workers > 1)
        return ConcurrentJobs(context, count, steps).Run(workers);
    for (int i = 0; i < count; ++i) {
        if (steps.stopsBefore && steps.stopsBefore(i))
            return i;
        steps.run(i, context);
    }
    return count;
}

} // namespace tavrin
