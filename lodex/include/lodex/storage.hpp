#pragma once
// File storage of one resource. Writes go whole to a temporary file in the same folder that is
// then renamed over the old one, so a crash or a reader in another process never sees half a file.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lodex/error.hpp"
#include "lodex/format.hpp"

namespace lodex {

class Storage {
public:
    // The only variant, `Filesystem`.
    static Storage filesystem(std::filesystem::path path) { return Storage(std::move(path)); }

    const std::filesystem::path& path() const { return path_; }
    // The text form: the path alone.
    std::string text() const { return path_.string(); }

    // True when the path's metadata can be read (a file or a folder), following links.
    bool exists() const;
    base::Result<void, PersistentResourceError> create_parent_dir() const;
    base::Result<std::string, PersistentResourceError> read() const;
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

}  // namespace lodex
