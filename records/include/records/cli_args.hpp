#pragma once
// The renderer's start-up arguments, the JSON text of its `--json` option.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/ar_device_type.hpp"
#include "records/describe.hpp"
#include "records/immersive_asset.hpp"
#include "records/rendering_window.hpp"

namespace records {

struct CliArgs {
    std::optional<RenderingWindow> monitor;  // the glasses' display; set when the UI app started us
    std::optional<ArDeviceType> ar_device;
    std::optional<std::pair<std::int32_t, std::int32_t>> fixed_row_column;  // rows, columns
    std::vector<RenderingWindow> initial_rendering_monitors;
    std::optional<std::string> ar_space_display_setup;  // name of a saved layout
    std::vector<ImmersiveAsset> immersive_assets;
    bool operator==(const CliArgs&) const = default;
};

constexpr auto describe(type_t<CliArgs>) {
    using T = CliArgs;
    return record(
        "CliArgs", field("monitor", &T::monitor), field("ar_device", "arDevice", &T::ar_device),
        field("fixed_row_column", "fixedRowColumn", &T::fixed_row_column),
        field("initial_rendering_monitors", "initialRenderingMonitors", &T::initial_rendering_monitors),
        field("ar_space_display_setup", "arSpaceDisplaySetup", &T::ar_space_display_setup),
        field("immersive_assets", "immersiveAssets", &T::immersive_assets));
}

}  // namespace records
