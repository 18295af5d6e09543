#include "engine/gpu_settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace engine {

namespace {
std::string normalise(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}
}  // namespace

base::Result<Backends, std::string> parse_backends(std::string_view text) {
    std::string all = normalise(text);
    if (all == "primary") return Backends{};
    if (all == "all") return Backends{Backends::Vulkan | Backends::Dx12 | Backends::Metal | Backends::Gl};
    Backends out{0};
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t bar = all.find_first_of("|,", start);
        std::string name = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (name == "vulkan" || name == "vk")
            out.bits |= Backends::Vulkan;
        else if (name == "dx12" || name == "d3d12")
            out.bits |= Backends::Dx12;
        else if (name == "metal")
            out.bits |= Backends::Metal;
        else if (name == "gl" || name == "opengl")
            out.bits |= Backends::Gl;
        else
            return base::make_unexpected(fmt::format("unknown GPU back end '{}' in '{}'", name, text));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

base::Result<PowerPreference, std::string> parse_power_preference(std::string_view text) {
    std::string t = normalise(text);
    if (t == "none") return PowerPreference::None;
    if (t == "lowpower") return PowerPreference::LowPower;
    if (t == "highperformance") return PowerPreference::HighPerformance;
    return base::make_unexpected(fmt::format("unknown GPU power preference '{}'", text));
}

base::Result<Dx12Compiler, std::string> parse_dx12_compiler(std::string_view text) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.remove_suffix(1);
    std::string head = normalise(trimmed.substr(0, trimmed.find(':')));
    if (head == "fxc" && trimmed.find(':') == std::string_view::npos) return Dx12Compiler{};
    if (head == "dxc" || head == "dynamicdxc") {
        Dx12Compiler c{Dx12Compiler::Kind::DynamicDxc, "dxcompiler.dll", "6.7"};
        if (auto colon = trimmed.find(':'); colon != std::string_view::npos) {
            c.dll_path = std::string(trimmed.substr(colon + 1));
            if (c.dll_path.empty())
                return base::make_unexpected(std::string("the DXC setting names no library"));
        }
        return c;
    }
    return base::make_unexpected(fmt::format("unknown shader compiler '{}'", text));
}

base::Result<BackendChoice, std::string> choose_backend(const Backends& requested, bool dx12_available) {
    if (requested.contains(Backends::Dx12) && dx12_available) return BackendChoice{GpuApi::Dx12, false};
    if (requested.contains(Backends::Vulkan)) return BackendChoice{GpuApi::Vulkan, false};
    if (requested.contains(Backends::Dx12)) return BackendChoice{GpuApi::Vulkan, true};
    return base::make_unexpected(fmt::format("no usable GPU back end in {}", to_string(requested)));
}

std::vector<std::string> render_settings_lines(const RenderSettings& settings, const BackendChoice& choice) {
    std::string backends = to_string(settings.backends);
    if (choice.dx12_mapped_to_vulkan) backends += " (DX12 is not available on this platform: using VULKAN)";
    std::string compiler = to_string(settings.dx12_compiler);
    return {fmt::format("Backends: {}", backends),
            fmt::format("GPU Power Preference: {}", to_string(settings.power_preference)),
            fmt::format("DXCompiler: {}", compiler)};
}

}  // namespace engine
