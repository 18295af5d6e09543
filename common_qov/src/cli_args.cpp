#include "common_qov/cli_args.hpp"

#include "base/out.hpp"
#include "jsonio/jsonio.hpp"

namespace common_qov {

std::optional<records::CliArgs> parse_cli_args(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    auto args = jsonio::from_json<records::CliArgs>(*text);
    if (!args) {
        base::out::line("Failed to parse CLI Args: {}", args.error().text());
        return std::nullopt;
    }
    base::out::line("Parsed CLI Args: {}", jsonio::to_text(*args));
    return std::move(*args);
}

}  // namespace common_qov
