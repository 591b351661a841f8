// A member sink that keeps nothing: for decoding a member only to learn its length,
// where its stream ends and its CRC-32 (sizing a member, judging a copy).
#pragma once

#include "zip/MemberSink.h"

namespace tavrin::zip {

class DiscardSink : public MemberSink {
public:
    bool Write(const unsigned char*, std::size_t) override { return true; }
};

} // namespace tavrin::zip
