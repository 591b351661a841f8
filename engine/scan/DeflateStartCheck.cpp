#include "engine/scan/DeflateStartCheck.h"

#include <algorithm>

#include "zip/MemberSource.h"

namespace tavrin {

bool DeflateStartCheck::BreaksBeforeFirstByte(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return false;
    // The decoder is set up once per thread and reset per stream: a file of fake headers
    // asks this for every one of them.
    zip::MemberWindow window(data, std::min(size, kLookAhead));
    zip::DiscardSink nothing;
    const zip::DecodeResult start = zip::DecodeMember(window, zip::MemberCoding::RawDeflate, {1, std::nullopt}, nothing);
    return start.stop == zip::DecodeStop::DataError && start.bytesOut == 0;
}

} // namespace tavrin
