/*
 * Builds ZIP bytes by hand for the engine tests: little-endian fields, local headers, data
 * descriptors and raw deflate streams. It also gives the file helpers the tests share: private
 * temporary folders removed with their contents, whole-file write and read, sorted listings, and
 * the members of a repaired package whether they sit in its folder or in a tree kept in memory.
 */
#include "TestPackages.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "engine/members/PackageTree.h"

namespace tavrin::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tavrin-engine-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer; the
    // pattern then holds the created folder's name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // Only error_code overloads are used, so the destructor never throws; a failure just leaves
    // files behind.
    std::error_code error;
    // Tests make folders read-only on purpose; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Links are skipped so that permissions are never changed through a link on something
        // outside the folder.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

Bytes Le16(std::uint32_t value)
{
    // Keeps the low 16 bits, low byte first: 0x0102 gives "\x02\x01".
    return Bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

Bytes Le32(std::uint32_t value)
{
    // The low half is written before the high half, so 0x01020304 gives bytes 04 03 02 01.
    return Le16(value & 0xFFFF) + Le16(value >> 16);
}

Bytes LocalHeader(const std::string& name, std::uint16_t method, std::uint32_t compressed, std::uint32_t uncompressed,
                  const Bytes& extra, std::uint16_t flags, std::uint32_t crc)
{
    // A 30-byte fixed part, then the name and the extra field. The fields in order are signature,
    // version, flags, method, time, date, CRC, both sizes and both lengths, with fixed values for
    // version, time and date.
    return std::string("PK\3\4", 4) + Le16(20) + Le16(flags) + Le16(method) + Le16(0) + Le16(0x21) + Le32(crc) +
           Le32(compressed) + Le32(uncompressed) + Le16(static_cast<std::uint32_t>(name.size())) +
           Le16(static_cast<std::uint32_t>(extra.size())) + name + extra;
}

std::uint32_t Crc32(const Bytes& data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

Bytes Descriptor(std::uint32_t compressed, std::uint32_t uncompressed, bool withSignature)
{
    // The CRC field always holds the same fixed value; only the signature and the two sizes vary.
    return (withSignature ? std::string("PK\7\x08", 4) : std::string()) + Le32(0x12345678) + Le32(compressed) +
           Le32(uncompressed);
}

Bytes Deflate(const Bytes& data, int level)
{
    z_stream stream{};
    // Negative window bits give a raw deflate stream, without the zlib header and trailer; level 0
    // gives stored blocks, with the input bytes readable inside.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The buffer is sized from deflateBound plus some slack, so one Z_FINISH call completes the
    // stream; it is then cut to total_out.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes StoredMember(const std::string& name, const Bytes& data)
{
    const auto size = static_cast<std::uint32_t>(data.size());
    // Method 0, both sizes equal to the data length, and a CRC of 0.
    return LocalHeader(name, 0, size, size) + data;
}

Bytes DeflatedMember(const std::string& name, const Bytes& data)
{
    const Bytes packed = Deflate(data);
    return LocalHeader(name, 8, static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(data.size())) +
           packed;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a failed open or a short write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat info {};
    // lstat looks at the link itself, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Only regular files are listed. The iterator does not descend through links to folders,
        // so nothing outside the folder is listed.
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> PackageFolderFiles(const PackageReport& report)
{
    // With no tree, every member is already a file in the package folder.
    if (report.tree == nullptr)
        return FilesUnder(report.packageFolder);
    std::vector<std::string> files = report.tree->List();
    std::sort(files.begin(), files.end());
    return files;
}

void WriteOutMembersInMemory(const PackageReport& report)
{
    if (report.tree != nullptr)
        report.tree->OnDisk("");
}

} // namespace tavrin::test
