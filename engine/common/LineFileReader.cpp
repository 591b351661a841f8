/*
 * Splits a file into lines by scanning the buffered bytes for '\n' with memchr, appending to the
 * caller's string and refilling the buffer from the descriptor whenever it runs out. at_ and
 * filled_ mark the unread bytes, and ended_ records a zero-byte read so that what remains is
 * returned as LastPart.
 */
#include "engine/common/LineFileReader.h"

#include <fcntl.h>

#include <cstring>

#include "platform/FileIo.h"

namespace tavrin {

LineFileReader::LineFileReader(const std::string& path)
    : file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)), buffer_(1u << 16)
{
}

LineFileReader::Result LineFileReader::Next(std::string& line)
{
    line.clear();
    for (;;) {
        if (at_ < filled_) {
            const char* start = buffer_.data() + at_;
            const void* newline = std::memchr(start, '\n', filled_ - at_);
            const std::size_t count = newline ? static_cast<const char*>(newline) - start : filled_ - at_;
            // The length is checked before appending, so a line that passes kLongestLine across
            // several refills is refused before the string grows past the limit.
            if (line.size() + count > kLongestLine)
                return Result::TooLong;
            line.append(start, count);
            at_ += count;
            if (newline) {
                ++at_;
                // Only a '\r' directly before the '\n' is removed, and removing it sets sawCrLf_.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                    sawCrLf_ = true;
                }
                return Result::Line;
            }
        }
        if (ended_)
            return line.empty() ? Result::End : Result::LastPart;
        const ssize_t got = platform::ReadSome(file_.Get(), buffer_.data(), buffer_.size());
        if (got < 0)
            return Result::Failed;
        at_ = 0;
        filled_ = static_cast<std::size_t>(got);
        ended_ = got == 0;
    }
}

} // namespace tavrin
