#pragma once
// Where the renderer keeps its persisted files, and the name of the local socket between the
// renderer and the UI app. Pure computations: nothing is created on disk.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/utf8_path.hpp"

namespace common_qov {

// The per-user storage folder: <roaming application data>\nuvik_xr\storage on Windows,
// $XDG_CONFIG_HOME/nuvik_xr/storage (else $HOME/.config/nuvik_xr/storage) here. Ends the
// program when the folder cannot be determined: there is no fallback location.
std::string storage_dir();

// The file of one persisted resource: the storage folder joined with name + ".json".
std::string storage_file_path(std::string_view name);

// A path from the UTF-8 texts above.
using base::path_from_utf8;

inline constexpr std::string_view kSocketName = "nuvikxr.sock";

// The local socket's name as the socket library connects to it: the pipe \\.\pipe\nuvikxr.sock
// on Windows, $XDG_RUNTIME_DIR/nuvikxr.sock here; or why it cannot be formed.
base::Result<std::string, std::string> socket_name();

}  // namespace common_qov
