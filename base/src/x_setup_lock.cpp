#include "base/x_setup_lock.hpp"

namespace base {

std::mutex& x_setup_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace base
