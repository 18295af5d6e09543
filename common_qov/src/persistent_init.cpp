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

lodex::Persistent<ArSpaceDisplaySetup> load_display_setups() {
    return init_persistent("ar_space_display_setups", ArSpaceDisplaySetup{});
}

}  // namespace common_qov
