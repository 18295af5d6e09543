#include <thread>

#include "testsupport/child_process.hpp"

namespace testsupport {

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status_.value_or(-1);
}

}  // namespace testsupport
