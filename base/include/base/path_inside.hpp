#pragma once
// Whether a path lies inside a folder: the one rule for files that come from outside (an
// archive's entries, the side files of a downloaded model).
#include <filesystem>

namespace base {

// `target`, its "." and ".." parts resolved as written, lies below `root` (the root itself does
// not). Links are not followed: for paths not yet made, or made by whoever checks them.
bool lexically_inside(const std::filesystem::path& root, const std::filesystem::path& target);

// The same once the links along both paths, as far as they exist, are followed.
bool resolved_inside(const std::filesystem::path& root, const std::filesystem::path& target);

}  // namespace base
