// Members of a package saved under another, readable name, as the repair reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

struct RenamedName {
    std::string from; // relative to the package folder, as the bytes stood
    std::string to;   // relative to the package folder, readable
    // Renamed because another member of another name takes its path, not for its bytes.
    bool pathTaken = false;
};

struct NameRenaming {
    static constexpr std::size_t kMaxListed = 100;
    std::vector<RenamedName> listed; // the first kMaxListed renamings, in tree order
    std::uint64_t notListed = 0;     // renamings past those
    std::vector<std::string> failed; // relative paths that could not be renamed (listed up to kMaxListed)
};

} // namespace tavrin
