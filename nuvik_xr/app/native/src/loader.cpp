#include "nuvik_native/loader.hpp"

#include <system_error>

#include "platform.hpp"

namespace nuvik_native {

LoadOptions LoadOptions::defaults() {
    LoadOptions options;
    options.installation_dir = platform::installation_dir();
#if defined(NV_DEV_BUILD)
    options.dev_dir = std::filesystem::path(".");
#endif
    options.getenv = platform::environment;
    return options;
}

LibraryLocation locate_library(const LoadOptions& options) {
    std::optional<std::filesystem::path> folder;
    if (auto value = options.getenv ? options.getenv(kLibraryDirVariable) : std::nullopt;
        value && !value->empty()) {
        folder = std::filesystem::path(*value);
    } else if (options.dev_dir) {
        folder =
            options.dev_dir->is_absolute() ? *options.dev_dir : options.installation_dir / *options.dev_dir;
    }
    LibraryLocation location;
    if (folder) {
        auto candidate = (*folder / options.file_name).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            location.target = candidate.string();
            location.by_path = true;
            return location;
        }
        location.missing_candidate = candidate;
    }
    location.target = options.file_name;
    return location;
}

std::string LibraryLocation::describe() const {
    if (by_path) return "the library opened by its path " + target;
    std::string text = "the library opened by its name " + target;
    if (missing_candidate) text += " after " + missing_candidate->string() + " was not found";
    return text;
}

}  // namespace nuvik_native
