#include <fmt/format.h>

#include <atomic>
#include <random>
#include <cerrno>
#include <cstdio>
#include <string>

#include "lodex/storage.hpp"
#include "open_file.hpp"

namespace lodex {

namespace fs = std::filesystem;

namespace {

PersistentResourceError errno_error(int error) {
    return PersistentResourceError::filesystem(std::error_code(error, std::generic_category()));
}

// A name beside the target that no other writer of this process or another one uses.
fs::path temporary_beside(const fs::path& path) {
    static const unsigned process_tag = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    fs::path temporary = path;
    temporary += fmt::format(".tmp-{:08x}-{}", process_tag, counter.fetch_add(1));
    return temporary;
}

}  // namespace

bool Storage::exists() const {
    std::error_code error;
    (void)fs::status(path_, error);
    return !error;
}

base::Result<void, PersistentResourceError> Storage::create_parent_dir() const {
    fs::path parent = path_.parent_path();
    if (parent.empty()) return {};
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return base::make_unexpected(PersistentResourceError::filesystem(error));
    return {};
}

base::Result<std::string, PersistentResourceError> Storage::read() const {
    errno = 0;
    std::FILE* file = detail::open_file(path_, false);
    if (file == nullptr) return base::make_unexpected(errno_error(errno ? errno : EIO));
    std::string content;
    char buffer[16384];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, file);
        content.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (error != 0) return base::make_unexpected(errno_error(error));
    return content;
}

base::Result<void, PersistentResourceError> Storage::write_text(std::string_view text) const {
    const fs::path temporary = temporary_beside(path_);
    errno = 0;
    std::FILE* file = detail::open_file(temporary, true);
    if (file == nullptr) return base::make_unexpected(errno_error(errno ? errno : EIO));
    size_t written = std::fwrite(text.data(), 1, text.size(), file);
    int error = written != text.size() ? (errno ? errno : EIO) : 0;
    if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
    std::error_code ignored;
    if (error != 0) {
        fs::remove(temporary, ignored);
        return base::make_unexpected(errno_error(error));
    }
    std::error_code renamed = detail::replace_file(temporary, path_);
    if (renamed) {
        fs::remove(temporary, ignored);
        return base::make_unexpected(PersistentResourceError::filesystem(renamed));
    }
    return {};
}

}  // namespace lodex
