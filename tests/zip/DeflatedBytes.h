// Bytes deflated by zlib itself, for tests of what reads them back: raw DEFLATE
// (`windowBits` -15, as ZIP members hold it) or a zlib stream (15).
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tavrin::test {

inline std::string Deflated(const std::string& data, int windowBits = -15)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 8, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace tavrin::test
