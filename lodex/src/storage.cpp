#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>

#include "lodex/storage.hpp"
#include "open_file.hpp"

namespace lodex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

PersistentResourceError errno_error(int error) {
    return PersistentResourceError::filesystem(std::error_code(error, std::generic_category()));
}

std::string utf8_name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// A name beside the target that no other writer of this process or another one uses:
// "<file>.tmp-<process id>-<8 hex digits>-<count>". The process id tells a later start whether
// the writer still runs.
fs::path temporary_beside(const fs::path& path) {
    static const unsigned process_tag = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    fs::path temporary = path;
    temporary += fmt::format("{}{}-{:08x}-{}", kTemporaryMark, detail::current_process_id(), process_tag,
                             counter.fetch_add(1));
    return temporary;
}

// Decimal digits without a leading zero, at most `most` of them; the value.
std::optional<std::uint64_t> decimal(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::atomic<detail::TemporaryObserver> temporary_observer{nullptr};

void show_temporary(const fs::path& temporary) {
    if (auto observer = temporary_observer.load()) observer(temporary);
}

}  // namespace

void detail::observe_temporaries(TemporaryObserver observer) {
    temporary_observer = observer;
}

std::optional<std::uint64_t> detail::temporary_writer(std::string_view file_name,
                                                      std::string_view target_name) {
    if (target_name.empty() || file_name.size() <= target_name.size() + kTemporaryMark.size())
        return std::nullopt;
    if (file_name.substr(0, target_name.size()) != target_name) return std::nullopt;
    std::string_view rest = file_name.substr(target_name.size());
    if (rest.substr(0, kTemporaryMark.size()) != kTemporaryMark) return std::nullopt;
    rest.remove_prefix(kTemporaryMark.size());
    const auto first = rest.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    const auto writer = decimal(rest.substr(0, first), 10);
    if (!writer || *writer == 0 || *writer > 0xFFFFFFFFULL) return std::nullopt;
    rest.remove_prefix(first + 1);
    if (rest.size() < 10 || rest[8] != '-') return std::nullopt;
    for (char c : rest.substr(0, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    if (!decimal(rest.substr(9), 10)) return std::nullopt;
    return writer;
}

bool Storage::exists() const {
    std::error_code error;
    (void)fs::status(path_, error);
    return !error;
}

std::optional<FileStamp> Storage::stamp() const {
    return detail::file_stamp(path_);
}

base::Result<void, PersistentResourceError> Storage::create_parent_dir() const {
    fs::path parent = path_.parent_path();
    if (parent.empty()) return {};
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return base::make_unexpected(PersistentResourceError::filesystem(error));
    return {};
}

std::size_t Storage::remove_stale_temporaries() const {
    const std::string target = utf8_name(path_);
    fs::path folder = path_.parent_path();
    if (folder.empty()) folder = ".";
    const std::uint64_t self = detail::current_process_id();
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto writer = detail::temporary_writer(utf8_name(it->path()), target);
        // A writer of this process, or one that still runs, may be about to rename it.
        if (!writer || *writer == self || detail::process_may_run(*writer)) continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        if (fs::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

base::Result<std::string, PersistentResourceError> Storage::read() const {
    auto opened = detail::open_for_reading(path_);
    if (!opened) return base::make_unexpected(std::move(opened.error()));
    std::FILE* file = *opened;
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
    std::FILE* file = detail::open_for_writing(temporary);
    if (file == nullptr) return base::make_unexpected(errno_error(errno ? errno : EIO));
    show_temporary(temporary);
    detail::keep_access(file, path_);
    size_t written = std::fwrite(text.data(), 1, text.size(), file);
    int error = written != text.size() ? (errno ? errno : EIO) : 0;
    // On the disk before the rename, so that a power loss leaves the old file or the new one.
    if (error == 0 && !detail::sync_file(file)) error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
    std::error_code ignored;
    if (error != 0) {
        fs::remove(temporary, ignored);
        return base::make_unexpected(errno_error(error));
    }
    show_temporary(temporary);
    std::error_code renamed = detail::replace_file(temporary, path_);
    if (renamed) {
        fs::remove(temporary, ignored);
        return base::make_unexpected(PersistentResourceError::filesystem(renamed));
    }
    return {};
}

std::error_code rename_without_replacing(const fs::path& from, const fs::path& to) {
    return detail::rename_without_replacing(from, to);
}

}  // namespace lodex
