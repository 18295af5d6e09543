#pragma once
// File storage of one resource. Writes go whole to a temporary file in the same folder that is
// then renamed over the old one, so a crash or a reader in another process never sees half a file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"
#include "lodex/error.hpp"
#include "lodex/format.hpp"

namespace lodex {

// Tells one version of a file from the next: the file that its name leads to (every write renames
// a new one over it), its size and when it was last written.
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};

class Storage {
  public:
    // The only variant, `Filesystem`.
    static Storage filesystem(std::filesystem::path path) { return Storage(std::move(path)); }

    const std::filesystem::path& path() const { return path_; }
    // The text form: the path alone, in UTF-8 (on Windows a plain string would be the code page's).
    std::string text() const {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }

    // True when the path's metadata can be read (a file or a folder), following links.
    bool exists() const;
    // The stamp of what the path names now, following links; nothing when there is nothing.
    std::optional<FileStamp> stamp() const;
    base::Result<void, PersistentResourceError> create_parent_dir() const;
    // Reads the whole file; anything but a regular file (a FIFO, a device) is refused without
    // waiting on it.
    base::Result<std::string, PersistentResourceError> read() const;
    // Removes the temporaries that writers which no longer run left beside the file (a write that
    // was killed); never another file. The number removed.
    std::size_t remove_stale_temporaries() const;
    // Writes `text` whole; the folder must exist.
    base::Result<void, PersistentResourceError> write_text(std::string_view text) const;

    template <class T>
    base::Result<void, PersistentResourceError> write(std::string_view name, StorageFormat format,
                                                      const T& value) const {
        auto text = serialize(format, name, value);
        if (!text) return base::make_unexpected(std::move(text.error()));
        return write_text(*text);
    }

    bool operator==(const Storage&) const = default;

  private:
    explicit Storage(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Renames `from` to `to` unless `to` exists, which is never replaced.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

namespace detail {
// The process id in the name of a temporary that a write of `target_name` made beside it
// ("<target>.tmp-<id>-<8 hex digits>-<count>"); nothing for any other name.
std::optional<std::uint64_t> temporary_writer(std::string_view file_name, std::string_view target_name);

// For tests: called with a write's temporary right after it was created and again just before it
// is renamed over the file, so that what others could open in between can be looked at.
using TemporaryObserver = void (*)(const std::filesystem::path& temporary);
void observe_temporaries(TemporaryObserver observer);
}  // namespace detail

}  // namespace lodex
