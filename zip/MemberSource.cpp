#include "zip/MemberSource.h"

namespace tavrin::zip {

DecodeResult DecodeMember(MemberWindow& window, MemberCoding coding, const MemberExpectation& expected,
                          MemberSink& sink, const StreamResume& resume)
{
    thread_local MemberDecoder decoder;
    thread_local bool inUse = false;
    // A sink that decodes another member while taking this one's bytes gets a decoder
    // of its own.
    if (inUse) {
        MemberDecoder own;
        return own.Decode(window, coding, expected, sink, resume);
    }
    inUse = true;
    DecodeResult result = decoder.Decode(window, coding, expected, sink, resume);
    inUse = false;
    return result;
}

} // namespace tavrin::zip
