#pragma once
// The platform's side of the file storage. Files are opened by their full name on every platform:
// on Windows through the UTF-16 name (a narrow name goes through the code page and can land on a
// file of another name).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/result.hpp"
#include "lodex/error.hpp"
#include "lodex/storage.hpp"

namespace lodex::detail {

// Opens an existing file for reading without ever waiting on it: a FIFO or a device in its place
// is refused ("not a regular file"), a folder is EISDIR everywhere.
base::Result<std::FILE*, PersistentResourceError> open_for_reading(const std::filesystem::path& path);

// Creates a new file for writing that, where files have modes, only this user may open until
// keep_access gives it its own (there a name that is taken is refused); a null result leaves the
// reason in errno.
std::FILE* open_for_writing(const std::filesystem::path& path);

// Gives a new file the mode and owner of the file it is to replace, as far as this process may;
// with nothing to replace, the mode that the umask gives a new file.
void keep_access(std::FILE* file, const std::filesystem::path& replaced);

// Puts what was written to `file` on the disk (fsync); the reason in errno when it cannot.
bool sync_file(std::FILE* file);

// Replaces `to` by `from`, also when `to` exists, and puts the rename itself on the disk (the
// folder's fsync here, MOVEFILE_WRITE_THROUGH on Windows).
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` unless `to` exists: that is never replaced.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The stamp of what `path` names, following links; nothing when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

std::uint64_t current_process_id();
// False only when no process of that id runs (a process of another user counts as running, and
// so does an id that no process can have).
bool process_may_run(std::uint64_t id);

}  // namespace lodex::detail
