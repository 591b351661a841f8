/*
 * Turns each copy-choice reason into the word the reports use for it.
 */
#include "engine/report/CopyChoice.h"

namespace tavrin {

const char* ToString(CopyReason reason)
{
    switch (reason) {
    case CopyReason::CentralDirectory: return "central-directory";
    case CopyReason::MatchesCrc: return "matches-crc";
    case CopyReason::Whole: return "whole";
    case CopyReason::First: return "first";
    }
    // An unnamed value reads as "first".
    return "first";
}

} // namespace tavrin
