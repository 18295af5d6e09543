#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"

namespace common_qov {
namespace {

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::exit(101);
}

// An environment folder counts only when it is set to an absolute path.
const char* absolute_env(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : nullptr;
}

}  // namespace

std::string storage_dir() {
    std::filesystem::path base;
    if (const char* config = absolute_env("XDG_CONFIG_HOME"))
        base = config;
    else if (const char* home = absolute_env("HOME"))
        base = std::filesystem::path(home) / ".config";
    else
        fatal("failed to get the storage folder: neither XDG_CONFIG_HOME nor HOME is set");
    return (base / "nuvik_xr" / "storage").string();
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
