/*
 * Appends each write to the caller's string, and turns a failed allocation into ENOMEM and a false
 * return.
 */
#include "zip/MemorySink.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace tavrin::zip {

bool MemorySink::Write(const unsigned char* data, std::size_t size)
{
    try {
        bytes_.append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        error_ = ENOMEM;
        return false;
    } catch (const std::length_error&) {
        // A string that would grow past its max_size throws length_error, which is reported as out
        // of memory too.
        error_ = ENOMEM;
        return false;
    }
    return true;
}

} // namespace tavrin::zip
