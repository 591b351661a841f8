/*
 * Gives each thread its own decompressor, allocated on the thread's first call and freed by the
 * destructor when the thread exits.
 */
#include "zip/ThreadDecompressor.h"

#include <libdeflate.h>

namespace tavrin::zip {

libdeflate_decompressor* ThreadDecompressor()
{
    struct Owned {
        // A failed allocation stays null for the rest of the thread's life, because the
        // thread_local is set up only once.
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        ~Owned()
        {
            if (decompressor != nullptr)
                libdeflate_free_decompressor(decompressor);
        }
    };
    thread_local Owned owned;
    return owned.decompressor;
}

} // namespace tavrin::zip
