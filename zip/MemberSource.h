// A member source: one member's data decoded through layers, as libzip stacks its
// sources. A byte window (file descriptor or memory, offset, length, read budget, stop
// flag: MemberWindow) is decoded as stored bytes, raw DEFLATE or zlib (MemberDecoder),
// its CRC-32 taken, and the bytes handed to a sink (FileSink, MemorySink, DiscardSink).
//
// Everything that reads a member's data goes through DecodeMember: extraction, judging
// copies of a member, sizing members that lost their sizes, checking a stream's start.
// Decoding a member again under another hypothesis (another size, another copy, a
// corrected byte, taking the stream up again behind a hole) is one more call with
// another window, expectation or resume point.
#pragma once

#include "zip/DiscardSink.h"
#include "zip/FileSink.h"
#include "zip/MemberDecoder.h"
#include "zip/MemberSink.h"
#include "zip/MemberWindow.h"
#include "zip/MemorySink.h"
#include "zip/ReadBudget.h"

namespace tavrin::zip {

// Decodes the member in `window` into `sink`. Uses one decoder per thread, so a caller
// decoding many members pays for setting up the inflater once.
DecodeResult DecodeMember(MemberWindow& window, MemberCoding coding, const MemberExpectation& expected,
                          MemberSink& sink, const StreamResume& resume = {});

} // namespace tavrin::zip
