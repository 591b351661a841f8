// How much of the members of a batch's packages may stay in memory instead of being
// files in their package folders (see PackageTree): one budget per batch, shared by the
// trees of its packages and given back as they go. A budget of 0 keeps every member a
// file, for a front end that leaves the folders for the user to look at.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tavrin {

class TreeMemoryBudget {
public:
    // What a batch keeps in memory by default. Far below what a desktop has to spare,
    // and above what the small members of the largest packages seen take (20,000 form
    // parts come to about 14 MiB of this count).
    static constexpr std::uint64_t kDefaultBytes = std::uint64_t{32} << 20;

    explicit TreeMemoryBudget(std::uint64_t bytes) : limit_(bytes) {}
    TreeMemoryBudget(const TreeMemoryBudget&) = delete;
    TreeMemoryBudget& operator=(const TreeMemoryBudget&) = delete;

    // Takes `bytes` of the budget; false, and nothing taken, when they are not left.
    bool Take(std::size_t bytes)
    {
        std::uint64_t now = used_.load();
        do {
            if (bytes > limit_ || now > limit_ - bytes)
                return false;
        } while (!used_.compare_exchange_weak(now, now + bytes));
        return true;
    }
    // Takes `bytes` whether or not they are left: a member already in memory that came
    // out larger than its recorded size counts at what it takes.
    void Charge(std::size_t bytes) { used_.fetch_add(bytes); }
    void Give(std::size_t bytes) { used_.fetch_sub(bytes); }

    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_.load(); }

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
};

} // namespace tavrin
