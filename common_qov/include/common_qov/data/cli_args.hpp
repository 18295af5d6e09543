#pragma once
// The renderer's start-up arguments, the JSON text of its `--json` option.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common_qov/data/ar_device_type.hpp"
#include "common_qov/data/immersive_asset.hpp"
#include "common_qov/data/rendering_window.hpp"
#include "jsonio/describe.hpp"

namespace common_qov {

struct CliArgs {
    std::optional<RenderingWindow> monitor;  // the glasses' display; set when the UI app started us
    std::optional<ArDeviceType> ar_device;
    std::optional<std::pair<std::int32_t, std::int32_t>> fixed_row_column;  // rows, columns
    std::vector<RenderingWindow> initial_rendering_monitors;
    std::optional<std::string> ar_space_display_setup;  // name of a saved layout
    std::vector<ImmersiveAsset> immersive_assets;
    bool operator==(const CliArgs&) const = default;
};

constexpr auto describe(jsonio::type_t<CliArgs>) {
    using T = CliArgs;
    return jsonio::record("CliArgs", jsonio::field("monitor", &T::monitor), jsonio::field("ar_device", &T::ar_device),
                          jsonio::field("fixed_row_column", &T::fixed_row_column),
                          jsonio::field("initial_rendering_monitors", &T::initial_rendering_monitors),
                          jsonio::field("ar_space_display_setup", &T::ar_space_display_setup),
                          jsonio::field("immersive_assets", &T::immersive_assets));
}

// Reads the option's text. Prints "Parsed CLI Args: {text form}" or "Failed to parse CLI Args:
// {fault}" when there was a text; answers nothing when there was none or it did not read.
std::optional<CliArgs> parse_cli_args(std::optional<std::string> text);

}  // namespace common_qov
