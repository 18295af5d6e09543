#include "base/path_inside.hpp"

#include <system_error>

namespace base {

bool lexically_inside(const std::filesystem::path& root, const std::filesystem::path& target) {
    const std::filesystem::path relative =
        target.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || relative == ".") return false;
    return *relative.begin() != "..";
}

bool resolved_inside(const std::filesystem::path& root, const std::filesystem::path& target) {
    std::error_code error;
    const auto real_root = std::filesystem::weakly_canonical(root, error);
    if (error) return false;
    const auto real_target = std::filesystem::weakly_canonical(target, error);
    return !error && lexically_inside(real_root, real_target);
}

}  // namespace base
