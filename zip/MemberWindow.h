// The bytes a member's data may occupy: `length` bytes from `offset` of an open file
// (or of bytes in memory), read in chunks that may grow, within an optional read budget
// and an optional stop flag. The lowest layer of a member source (MemberSource.h):
// every read of member data goes through one, so bounds and stops apply everywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zip/ReadBudget.h"

namespace tavrin::zip {

// Why a window gave no more bytes.
enum class WindowStop {
    None,
    WindowEnded, // all `length` bytes were read
    FileEnded,   // the file ended before the window did
    ReadFailed,  // the system refused a read: see SystemError()
    BudgetSpent, // the read budget cannot pay for the next read
    Stopped,     // the stop flag read 0
};

class MemberWindow {
public:
    // `length` bytes of `fd` from `offset`, read with positioned reads: the caller keeps
    // `fd` open while the window is read, and its file position is left alone.
    MemberWindow(int fd, std::uint64_t offset, std::uint64_t length);
    // `size` bytes at `data`, which the caller keeps alive: bytes already in memory, or a
    // member's bytes changed on purpose.
    MemberWindow(const unsigned char* data, std::size_t size);

    // Every read is paid from `budget` (null: no bound).
    MemberWindow& WithBudget(ReadBudget* budget)
    {
        budget_ = budget;
        return *this;
    }
    // Reading stops once `running` reads 0 (null: never).
    MemberWindow& WithStopFlag(const std::atomic<int>* running)
    {
        running_ = running;
        return *this;
    }
    // Reads start at `first` bytes and double up to `largest`: under a budget, a stream
    // that breaks early should not have paid for a large read.
    MemberWindow& WithChunks(std::size_t first, std::size_t largest);

    bool HasBudget() const { return budget_ != nullptr; }
    std::uint64_t Offset() const { return offset_; }
    std::uint64_t Length() const { return length_; }
    // Bytes read so far from the window's start.
    std::uint64_t Position() const { return position_; }
    // The largest read the schedule will ask for, no more than the window holds.
    std::size_t LargestChunk() const;

    // The size of the next read by the schedule, no more than is left; moves the schedule on.
    std::size_t NextChunk();
    // Reads up to `want` bytes into `out`. Returns how many came; 0 only when the window
    // gives no more, and Stop() says why. A stop other than WindowEnded stays: the
    // window is not read again after the file ended or failed.
    std::size_t Read(unsigned char* out, std::size_t want);
    WindowStop Stop() const { return stop_; }
    // After ReadFailed: the errno of the read.
    int SystemError() const { return systemError_; }

private:
    int fd_ = -1;
    const unsigned char* data_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    ReadBudget* budget_ = nullptr;
    const std::atomic<int>* running_ = nullptr;
    std::size_t chunk_;
    std::size_t largestChunk_;
    WindowStop stop_ = WindowStop::None;
    int systemError_ = 0;
};

} // namespace tavrin::zip
