// A member sink appending to a string: a member kept in memory, or tried there before
// it is known to be worth a file.
#pragma once

#include <string>

#include "zip/MemberSink.h"

namespace tavrin::zip {

class MemorySink : public MemberSink {
public:
    // Appends to `bytes`, which the caller owns.
    explicit MemorySink(std::string& bytes) : bytes_(bytes) {}

    // Refused (ENOMEM) when the string cannot grow.
    bool Write(const unsigned char* data, std::size_t size) override;
    int Error() const override { return error_; }

private:
    std::string& bytes_;
    int error_ = 0;
};

} // namespace tavrin::zip
