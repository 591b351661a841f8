/*
 * Reads a bounded window of a file or of memory in chunks that start small and double up to a
 * ceiling, and records why reading stopped. Read cuts each request to what is left, asks any
 * budget for a grant, and copies from memory or reads at a position, retrying on EINTR. It then
 * charges the budget and moves on. After any stop but WindowEnded, later reads return 0 at once.
 */
#include "zip/MemberWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileIo.h"

namespace tavrin::zip {
namespace {

// Without a schedule of its own a window is read 64 KiB at a time: large enough that
// the calls cost nothing beside the decoding, small enough to stay in the cache.
constexpr std::size_t kDefaultChunk = std::size_t{1} << 16;

} // namespace

MemberWindow::MemberWindow(int fd, std::uint64_t offset, std::uint64_t length)
    : fd_(fd), offset_(offset), length_(length), chunk_(kDefaultChunk), largestChunk_(kDefaultChunk)
{
}

MemberWindow::MemberWindow(const unsigned char* data, std::size_t size)
    : data_(data), length_(size), chunk_(kDefaultChunk), largestChunk_(kDefaultChunk)
{
}

MemberWindow& MemberWindow::WithChunks(std::size_t first, std::size_t largest)
{
    // A largest chunk of 0 becomes 1, and the first chunk is held between 1 and the largest, so
    // WithChunks(0, 0) reads 1 byte at a time.
    largestChunk_ = std::max<std::size_t>(largest, 1);
    chunk_ = std::clamp<std::size_t>(first, 1, largestChunk_);
    return *this;
}

std::size_t MemberWindow::LargestChunk() const
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(largestChunk_, length_));
}

std::size_t MemberWindow::NextChunk()
{
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, length_ - position_));
    // With a first chunk of 4 KiB and a largest of 64 KiB, chunks go 4, 8, 16, 32, 64, 64 KiB.
    // Each is cut to what the window has left.
    chunk_ = std::min(chunk_ * 2, largestChunk_);
    return size;
}

std::size_t MemberWindow::Read(unsigned char* out, std::size_t want)
{
    if (stop_ != WindowStop::None && stop_ != WindowStop::WindowEnded)
        return 0;
    if (running_ != nullptr && running_->load(std::memory_order_relaxed) == 0) {
        stop_ = WindowStop::Stopped;
        return 0;
    }
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - position_));
    if (want == 0) {
        stop_ = WindowStop::WindowEnded;
        return 0;
    }
    if (budget_ != nullptr) {
        want = budget_->Grant(want);
        if (want == 0) {
            stop_ = WindowStop::BudgetSpent;
            return 0;
        }
    }
    std::size_t done = 0;
    if (data_ != nullptr) {
        std::memcpy(out, data_ + position_, want);
        done = want;
    } else {
        while (done < want) {
            const ssize_t got = platform::FileIo::Current().ReadAt(fd_, out + done, want - done,
                                                                   static_cast<off_t>(offset_ + position_ + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                systemError_ = errno;
                stop_ = WindowStop::ReadFailed;
            } else if (got == 0) {
                stop_ = WindowStop::FileEnded;
            }
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
    }
    // Only the bytes actually read are charged, which is fewer than granted when the file ends or
    // a read fails.
    if (budget_ != nullptr)
        budget_->Spend(done);
    position_ += done;
    return done;
}

} // namespace tavrin::zip
