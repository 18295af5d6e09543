#include "common_qov/persistent_init.hpp"

namespace common_qov {

bool move_damaged_file_aside(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    std::filesystem::path aside = path;
    aside += ".bad";
    std::filesystem::rename(path, aside, error);
    return !error;
}

lodex::Persistent<ArSpaceDisplaySetup> load_display_setups() {
    return init_persistent("ar_space_display_setups", ArSpaceDisplaySetup{});
}

}  // namespace common_qov
