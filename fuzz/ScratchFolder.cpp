/*
 * Makes, empties and removes a private folder for one harness run, and gives harnesses two
 * helpers: reading a whole file and stopping the run when an invariant breaks. The constructor
 * creates the folder once, Empty clears it between inputs, and the destructor empties it a last
 * time before removing it.
 */
#include "fuzz/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "platform/FileIo.h"
#include "platform/FolderTree.h"

namespace tavrin::fuzz {

ScratchFolder::ScratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is unset or not an absolute path is ignored, so the pattern is always
    // absolute; mkdtemp fills in the six X characters in place, which is why the string's own
    // buffer is passed.
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/tavrin-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        FuzzFailure("cannot create the scratch folder", pattern.c_str());
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    Empty();
    ::rmdir(path_.c_str());
}

void ScratchFolder::Empty(const std::string& keep) const
{
    struct stat info {};
    // lstat rather than stat, so a link standing where the folder was is refused instead of
    // followed.
    if (::lstat(path_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        FuzzFailure("cannot open the scratch folder", path_.c_str());
    platform::EmptyFolderTree(path_, keep);
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    unsigned char buffer[65536];
    for (;;) {
        // Reading stops at end of file or on the first error; bytes read before an error are kept,
        // so a failed read looks like a shorter file.
        const ssize_t got = platform::ReadSome(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

void FuzzFailure(const char* what, const char* detail)
{
    std::fprintf(stderr, "FUZZ INVARIANT BROKEN: %s%s%s\n", what, detail != nullptr ? ": " : "",
                 detail != nullptr ? detail : "");
    std::fflush(stderr);
    // abort rather than exit, so the fuzzing engine treats the input as a crash.
    std::abort();
}

} // namespace tavrin::fuzz
