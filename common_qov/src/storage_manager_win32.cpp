#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "base/fatal.hpp"
#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"

namespace common_qov {
namespace {

// UTF-16 to UTF-8; invalid text (a lone surrogate) is refused rather than replaced.
bool to_utf8(const wchar_t* wide, std::string& out) {
    int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return false;
    out.resize(static_cast<std::size_t>(len));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out.data(), len, nullptr, nullptr) !=
        len)
        return false;
    out.pop_back();  // the terminating NUL
    return true;
}

}  // namespace

std::string storage_dir() {
    PWSTR folder = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    std::string path;
    bool ok = SUCCEEDED(hr) && folder && to_utf8(folder, path);
    CoTaskMemFree(folder);  // also after a failed lookup
    if (!ok) base::fatal_line("failed to get the roaming application data folder");
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += "nuvik_xr\\storage";
    return path;
}

std::string storage_file_path(std::string_view name) {
    std::string path = storage_dir();
    path += '\\';
    path += name;
    path += ".json";
    return path;
}

base::Result<std::string, std::string> socket_name() {
    // The socket library decides where the pipe lives, so both ends and this name agree.
    auto name = base::LocalSocketName::resolve(kSocketName);
    if (!name) return base::make_unexpected(std::move(name.error().message));
    return name->path();
}

}  // namespace common_qov
