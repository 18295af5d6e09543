#include "common_qov/persistent_init.hpp"

#include <string>

namespace common_qov {

namespace {
// More damaged copies than this of one file would tell of something else gone wrong.
constexpr int kMostDamagedCopies = 10000;
}  // namespace

bool move_damaged_file_aside(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    // "<file>.bad", then "<file>.bad.1", ".bad.2", ...: an earlier copy is never replaced.
    for (int n = 0; n <= kMostDamagedCopies; ++n) {
        std::filesystem::path aside = path;
        aside += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        const std::error_code moved = lodex::rename_without_replacing(path, aside);
        if (!moved) return true;
        std::error_code ignored;
        // Taken: try the next name. Any other failure leaves the file where it is.
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ignored))) return false;
    }
    return false;
}

LockedDisplaySetups try_load_display_setups() {
    const std::string name(kDisplaySetupsName);
    const std::filesystem::path path = path_from_utf8(storage_file_path(name));
    // The lock first, so that no build writes the file while the other program changes it.
    auto lock = lodex::FileLock::beside(path);
    auto setups = try_init_persistent_at(name, path, ArSpaceDisplaySetup{});
    return {std::move(lock), std::move(setups)};
}

lodex::Persistent<ArSpaceDisplaySetup> load_display_setups() {
    return built_or_fatal(try_load_display_setups().setups);
}

}  // namespace common_qov
