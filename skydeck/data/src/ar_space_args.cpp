#include "skydeck/data/ar_space_args.hpp"

// CLI11's inlined string code trips the null-dereference check at -O2 (a false positive).
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace skydeck::data {
namespace {

// "true" or "false" only; CLI11's own boolean reading would also take "yes", "1" and the like.
std::string strict_bool(const std::string& text) {
    if (text == "true" || text == "false") return {};
    return "expected \"true\" or \"false\", got \"" + text + "\"";
}

// A decimal unsigned 32-bit number, an optional '+' before it. CLI11's own reading would take
// "010" as octal and "0x10" as hexadecimal.
std::optional<std::uint32_t> decimal_u32(const std::string& text) {
    std::string_view digits(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string check_u32(const std::string& text) {
    if (decimal_u32(text)) return {};
    return "expected an unsigned 32-bit number, got \"" + text + "\"";
}

}  // namespace

std::variant<ArSpaceArgs, ArgsExit> parse_ar_space_args(int argc, const char* const* argv) {
    ArSpaceArgs args;
    CLI::App app{"", "skydeck"};
    app.set_version_flag("-V,--version", kSkydeckVersion);
    std::string use_vulkan_text;
    std::string gpu_preference = "high";
    app.add_option("-j,--json", args.json)->type_name("JSON");
    std::string monitor_index_text;
    auto* monitor_index = app.add_option("-m,--monitor-index", monitor_index_text)
                              ->type_name("MONITOR_INDEX")
                              ->check(CLI::Validator(check_u32, "UINT32", "unsigned 32-bit number"));
    auto* vulkan = app.add_option("-u,--use-vulkan", use_vulkan_text, "Use Vulkan backend")
                       ->type_name("USE_VULKAN")
                       ->check(CLI::Validator(strict_bool, "true|false", "true or false"));
    auto* gpu = app.add_option("-g,--gpu-preference", gpu_preference, "GPU preference: high, low")
                    ->type_name("GPU_PREFERENCE")
                    ->default_str("high");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return ArgsExit{code == 0 ? 0 : 2};
    } catch (const std::exception& e) {
        // Anything else CLI11 throws while reading values is still the user's input at fault.
        std::fprintf(stderr, "error: %s\n", e.what());
        return ArgsExit{2};
    }
    if (monitor_index->count() > 0) args.monitor_index = decimal_u32(monitor_index_text).value_or(0);
    if (vulkan->count() > 0) args.use_vulkan = use_vulkan_text == "true";
    args.gpu_preference = gpu->count() > 0 ? gpu_preference : std::string("high");
    return args;
}

}  // namespace skydeck::data
