// Walks of a whole folder tree: listing it, emptying it, removing it. Every step is
// taken through a descriptor of the folder above, opened without following links, so a
// symbolic link met in the tree (or put in place of one of its folders while the walk
// runs) is listed or removed as the link it is, and the walk never leaves the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::platform {

struct FolderTreeEntry {
    enum Kind { File, Folder, Other }; // Other: a link, a FIFO, a device, a socket
    std::string path;                   // relative to the walked folder, '/' between levels
    Kind kind = Other;
    std::uint64_t size = 0;             // of a file
};

// Every entry below `folder`, each folder before what it holds, the entries of one
// folder in byte order of their names. Empty when `folder` is no real folder.
std::vector<FolderTreeEntry> ListFolderTree(const std::string& folder);

// Removes everything inside `folder` but the top-level entry named `keep` (when not
// empty); the folder itself stays. A folder inside that cannot be read is made readable
// by its owner first, so that what it holds goes too. Failures are skipped.
void EmptyFolderTree(const std::string& folder, const std::string& keep = {});

// Removes `folder` with everything in it, when it is a real folder (a link in its place
// is left alone). False when something of it is left.
bool RemoveFolderTree(const std::string& folder);

} // namespace tavrin::platform
