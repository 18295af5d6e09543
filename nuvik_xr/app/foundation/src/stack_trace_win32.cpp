#include "foundation/logger.hpp"

namespace nvx {

// No symbol lookup in Windows builds yet: error entries carry no frames.
std::vector<std::string> caller_stack(std::size_t) {
    return {};
}

}  // namespace nvx
