#pragma once
// Runs the current test again inside a network namespace of its own whose loopback carries the
// XREAL One glasses' link-local address, so the test can serve that address itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "testsupport/program_file.hpp"

namespace netns {

inline bool inside() {
    const char* flag = std::getenv("NV_OPTRA_IN_NETNS");
    return flag != nullptr && std::string(flag) == "1";
}

// -1: namespaces are not permitted here; otherwise the child's exit status.
inline int rerun_current_test_inside() {
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) return -1;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    std::string command =
        "NV_OPTRA_IN_NETNS=1 unshare -rn sh -c 'ip addr add 169.254.2.1/32 dev lo && ip link set lo up && "
        "exec \"$0\" --gtest_filter=" +
        filter + "' '" + testsupport::program_file().string() + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace netns

// At the top of a test body: the body then runs only inside the namespace.
#define RUN_INSIDE_LINK_LOCAL_NAMESPACE()                                                       \
    do {                                                                                        \
        if (!netns::inside()) {                                                                 \
            int status = netns::rerun_current_test_inside();                                    \
            if (status == -1) GTEST_SKIP() << "network namespaces (unshare -rn) not permitted"; \
            EXPECT_EQ(status, 0) << "the test failed inside its network namespace";             \
            return;                                                                             \
        }                                                                                       \
    } while (false)
