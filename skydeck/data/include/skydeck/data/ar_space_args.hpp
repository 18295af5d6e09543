#pragma once
// The renderer's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace skydeck::data {

inline constexpr const char* kSkydeckVersion = "0.0.1";

struct ArSpaceArgs {
    std::optional<std::string> json;  // the start-up arguments as one JSON text
    std::uint32_t monitor_index = 0;  // monitor shown at start when nothing else is asked for
    std::optional<bool> use_vulkan;   // Vulkan when true, Direct3D 12 otherwise
    std::optional<std::string> gpu_preference = std::string("high");
    bool operator==(const ArSpaceArgs&) const = default;
};

// The command line did not make a set of arguments: the process ends with this status (2 for a
// usage error, 0 after help or version). The parser has printed why.
struct ArgsExit {
    int status = 0;
};

// Parses argv[1..]. Help and version go to standard output, usage errors to standard error.
std::variant<ArSpaceArgs, ArgsExit> parse_ar_space_args(int argc, const char* const* argv);

}  // namespace skydeck::data
