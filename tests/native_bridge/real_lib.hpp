#pragma once
// Loading the real library from the build's bin folder through the app's own bridge, on either
// platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "nuvik_native/native_lib.hpp"
#include "real_library.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"

namespace nuvikcore_test {

using namespace nuvik_native;

class RealLib : public ::testing::Test {
  protected:
    void SetUp() override {
        auto ready = lib.init(loop, nvx::testing::realLibraryIn(NV_REAL_LIB_DIR));
        ASSERT_TRUE(loop.run_until([&] { return ready.is_ready(); }));
        ready.get();
        ASSERT_TRUE(lib.location().by_path);
    }

    template <class T>
    T wait(const Async<T>& result) {
        EXPECT_TRUE(loop.run_until([&] { return result.is_ready(); })) << "no reply";
        return result.get();
    }
    NativeLibApi& api() { return lib.api(); }

    ManualLoop loop;
    NativeLib lib;
};

// The library's socket service in a runtime folder of the test's own, with every item of its
// stream of client messages kept (Linux: the folder must be the user's alone).
class RealLibSocket : public RealLib {
  protected:
    void SetUp() override {
        RealLib::SetUp();
        std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        service = std::make_unique<SocketService>(wait(SocketService::newInstance(api())));
        messages = service->clientMessages();
        messages.listen([this](const ClientMessage& m) { received.push_back(m); },
                        [this](const std::exception_ptr&) { ++stream_errors; });
    }
    void TearDown() override { EXPECT_EQ(stream_errors, 0); }

    testsupport::TempEnv env;
    std::unique_ptr<SocketService> service;
    NativeStream<ClientMessage> messages;
    std::vector<ClientMessage> received;
    int stream_errors = 0;
};

}  // namespace nuvikcore_test
