#pragma once
// Opens a file by its full name on every platform: on Windows through the UTF-16 name (a narrow
// name goes through the code page and can land on a file of another name).
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace lodex::detail {

// A null result leaves the reason in errno; a folder in place of the file is EISDIR everywhere.
std::FILE* open_file(const std::filesystem::path& path, bool for_writing);

// Replaces `to` by `from`, also when `to` exists.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lodex::detail
