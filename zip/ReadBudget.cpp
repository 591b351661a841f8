/*
 * Decides how much of a read the budget pays for, by its overdraw rule.
 */
#include "zip/ReadBudget.h"

namespace tavrin::zip {

std::size_t ReadBudget::Grant(std::size_t want) const
{
    if (want <= left_)
        return want;
    // With 10 bytes left, a want of 16 gets 10 under ReadWhatIsLeft and 0 under Refuse.
    return overdraw_ == Overdraw::Refuse ? 0 : static_cast<std::size_t>(left_);
}

} // namespace tavrin::zip
