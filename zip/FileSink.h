// A member sink writing to a file the caller has open for writing.
#pragma once

#include "zip/MemberSink.h"

namespace tavrin::zip {

class FileSink : public MemberSink {
public:
    // Writes at the file position of `fd`, which the caller keeps open and closes.
    explicit FileSink(int fd) : fd_(fd) {}

    bool Write(const unsigned char* data, std::size_t size) override;
    int Error() const override { return error_; }

private:
    int fd_;
    int error_ = 0;
};

} // namespace tavrin::zip
