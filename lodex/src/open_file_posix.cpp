#include <cstdio>
#include <filesystem>
#include <system_error>

#include "open_file.hpp"

namespace lodex::detail {

std::FILE* open_file(const std::filesystem::path& path, bool for_writing) {
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

}  // namespace lodex::detail
