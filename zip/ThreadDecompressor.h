// One libdeflate decompressor per thread, made on first use and freed with the thread:
// whole-member decoding is asked for once per member, and allocating a decompressor each
// time would cost more than decoding a small member.
#pragma once

struct libdeflate_decompressor;

namespace tavrin::zip {

// The calling thread's decompressor; null when it could not be allocated.
libdeflate_decompressor* ThreadDecompressor();

} // namespace tavrin::zip
