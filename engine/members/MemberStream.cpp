/*
 * Wraps the raw member inflater. The constructor opens a reader at the member's data offset, Read
 * turns each inflater result into a MemberRead status, and the destructor closes the reader. When
 * the open fails, reader_ stays null, so every Read reports ReadError with no bytes.
 */
#include "engine/members/MemberStream.h"

namespace tavrin {

MemberStream::MemberStream(const std::string& packagePath, int packageFd, std::uint64_t dataOffset,
                           std::uint32_t compressedSize, std::uint32_t uncompressedSize)
    : compressedSize_(compressedSize), uncompressedSize_(uncompressedSize)
{
    const zip::UnzipResult opened = packageFd >= 0 ? zip::OpenRawMemberOnDescriptor(packageFd, dataOffset, &reader_)
                                                   : zip::OpenRawMemberAt(packagePath, dataOffset, &reader_);
    if (opened != zip::UnzipOk)
        reader_ = nullptr;
}

MemberStream::~MemberStream()
{
    if (reader_ != nullptr)
        zip::CloseRawMember(reader_);
}

MemberReadResult MemberStream::Read(unsigned char* buffer, std::uint32_t length)
{
    if (reader_ == nullptr)
        return {MemberRead::ReadError, 0};
    // The declared sizes go in fresh on each call, and the inflater hands back this read's output
    // count in sizes.compressedSize, which the cases below return as `bytes`.
    zip::MemberSizes sizes{compressedSize_, uncompressedSize_};
    const zip::UnzipResult result = zip::InflateRawMember(reader_, buffer, length, &sizes);
    // Taken before the switch, so TotalDecoded also counts bytes from a read that then fails and
    // reports 0.
    totalDecoded_ = zip::RawMemberTotalProduced(reader_);
    switch (result) {
    case zip::UnzipOk: return {MemberRead::Complete, sizes.compressedSize};
    case zip::UnzipMoreData:
        // UnzipMoreData has two meanings: the DEFLATE stream ended short of the declared size, or
        // only the buffer filled up.
        if (zip::RawMemberStreamEnded(reader_))
            return {MemberRead::StreamEnded, sizes.compressedSize};
        return {MemberRead::NeedsMoreRoom, sizes.compressedSize};
    case zip::UnzipReadFailed:
        systemError_ = zip::RawMemberReadError(reader_);
        // An errno of 0 means the read hit the end of the package rather than failing, so the
        // result is InputEndedEarly instead of ReadError.
        return {systemError_ != 0 ? MemberRead::ReadError : MemberRead::InputEndedEarly, 0};
    case zip::UnzipNoMemory: return {MemberRead::NoMemory, 0};
    default: return {MemberRead::DataError, 0};
    }
}

std::uint64_t MemberStream::TotalDecoded() const
{
    return totalDecoded_;
}

} // namespace tavrin
