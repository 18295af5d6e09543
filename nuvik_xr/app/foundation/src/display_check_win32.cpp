#include "foundation/display_check.hpp"

namespace nvx {

// A Windows session always has its desktop.
std::optional<std::string> missingDisplay(int, char**) {
    return std::nullopt;
}

}  // namespace nvx
