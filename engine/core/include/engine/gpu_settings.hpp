#pragma once
// Text forms of the GPU settings (command lines, settings files) and the back end a platform
// actually uses for them. Direct3D 12 exists only on Windows; elsewhere a set that asks for it
// is served by Vulkan, and the start-up lines say so.
#include "engine/render.hpp"

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// "vulkan", "dx12 | vulkan", "primary", "all" (case and spaces do not matter).
base::Result<Backends, std::string> parse_backends(std::string_view text);
// "none", "low-power" / "LowPower", "high-performance" / "HighPerformance".
base::Result<PowerPreference, std::string> parse_power_preference(std::string_view text);
// "fxc", "dxc" (DynamicDxc with the default library), or "dxc:<dll path>".
base::Result<Dx12Compiler, std::string> parse_dx12_compiler(std::string_view text);

enum class GpuApi : std::uint8_t { Vulkan, Dx12 };

struct BackendChoice {
    GpuApi api = GpuApi::Vulkan;
    bool dx12_mapped_to_vulkan = false;  // Direct3D 12 asked for where it does not exist
};
// What this platform runs for the requested set; an error when nothing in it can run here.
base::Result<BackendChoice, std::string> choose_backend(const Backends& requested, bool dx12_available);

// The renderer's start-up lines: "Backends: …", "GPU Power Preference: …", "DXCompiler: …".
std::vector<std::string> render_settings_lines(const RenderSettings& settings, const BackendChoice& choice);

}  // namespace engine
