// Where a member's decoded bytes go: the last layer of a member source (MemberSource.h).
// A file, memory, or nothing at all (when only the CRC-32 and the length matter) take
// the same bytes the same way; a sink that refuses bytes stops the decoding.
#pragma once

#include <cstddef>

namespace tavrin::zip {

class MemberSink {
public:
    virtual ~MemberSink() = default;
    // False when the bytes could not be taken; the decoding then stops.
    virtual bool Write(const unsigned char* data, std::size_t size) = 0;
    // After a refused Write: its errno, when it has one.
    virtual int Error() const { return 0; }
};

} // namespace tavrin::zip
