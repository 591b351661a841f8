/*
 * Writes each piece fully. After the first failure it keeps that errno (EIO if errno was 0) and
 * refuses every later write.
 */
#include "zip/FileSink.h"

#include <cerrno>

#include "platform/FileIo.h"

namespace tavrin::zip {

bool FileSink::Write(const unsigned char* data, std::size_t size)
{
    if (error_ != 0)
        return false;
    if (platform::WriteFully(fd_, data, size))
        return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

} // namespace tavrin::zip
