#include <cstdlib>
#include <filesystem>

#include "base/fatal.hpp"
#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"

namespace common_qov {
namespace {

// An environment folder counts only when it is set to an absolute path.
const char* absolute_env(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : nullptr;
}

}  // namespace

std::string storage_dir() {
    std::filesystem::path folder;
    if (const char* config = absolute_env("XDG_CONFIG_HOME"))
        folder = config;
    else if (const char* home = absolute_env("HOME"))
        folder = std::filesystem::path(home) / ".config";
    else
        base::fatal_line("failed to get the storage folder: neither XDG_CONFIG_HOME nor HOME is set");
    return (folder / "nuvik_xr" / "storage").string();
}

std::string storage_file_path(std::string_view name) {
    std::string file(name);
    file += ".json";
    return (std::filesystem::path(storage_dir()) / file).string();
}

base::Result<std::string, std::string> socket_name() {
    // The socket library decides where the socket lives, so both ends and this name agree.
    auto name = base::LocalSocketName::resolve(kSocketName);
    if (!name) return base::make_unexpected(std::move(name.error().message));
    return name->path();
}

}  // namespace common_qov
