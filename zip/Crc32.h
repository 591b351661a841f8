// CRC-32 as ZIP records it, for callers that check bytes against a recorded CRC piece by
// piece (the member source takes it on its own while it decodes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin::zip {

// The CRC-32 of the bytes so far (`crc`, 0 for none) followed by `size` bytes at `data`.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size);

} // namespace tavrin::zip
