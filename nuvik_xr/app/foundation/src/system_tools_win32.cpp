#include "foundation/system_tools.hpp"

namespace nvx {

// No udev here: nothing to install.
bool platformUdevRulesInstalled(const QString&) {
    return true;
}

}  // namespace nvx
