/*
 * Gives zlib's crc32 the bytes in pieces of at most UINT_MAX, so a size_t length beyond what its
 * uInt holds still yields one running CRC-32.
 */
#include "zip/Crc32.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

namespace tavrin::zip {

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    uLong value = crc;
    while (size > 0) {
        // zlib takes the length as a uInt.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        value = crc32(value, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace tavrin::zip
