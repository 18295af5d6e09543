#pragma once
// The renderer's start-up arguments as its `--json` option gives them.
#include <optional>
#include <string>

#include "records/cli_args.hpp"

namespace common_qov {

// Reads the option's text. Prints "Parsed CLI Args: {text form}" or "Failed to parse CLI Args:
// {fault}" when there was a text; answers nothing when there was none or it did not read.
std::optional<records::CliArgs> parse_cli_args(std::optional<std::string> text);

}  // namespace common_qov
