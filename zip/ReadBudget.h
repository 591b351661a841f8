// A bound on the bytes read from a package, shared by every window read under it: a file
// of fake headers, each claiming the rest of the file, must not cost a read of the rest
// of the file per header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin::zip {

class ReadBudget {
public:
    // What a read that wants more than is left gets.
    enum class Overdraw {
        ReadWhatIsLeft, // the bytes still in the budget, then nothing
        Refuse,         // nothing: a read is paid whole or not made
    };

    explicit ReadBudget(std::uint64_t bytes, Overdraw overdraw = Overdraw::ReadWhatIsLeft)
        : left_(bytes), overdraw_(overdraw)
    {
    }

    // How many of `want` bytes may be read now; 0 when the budget cannot pay for them.
    std::size_t Grant(std::size_t want) const;
    void Spend(std::uint64_t bytes) { left_ -= bytes < left_ ? bytes : left_; }
    std::uint64_t Left() const { return left_; }

private:
    std::uint64_t left_;
    Overdraw overdraw_;
};

} // namespace tavrin::zip
