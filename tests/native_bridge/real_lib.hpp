#pragma once
// Loading the real library from the build's bin folder through the app's own bridge, on either
// platform.
#include <gtest/gtest.h>

#include "nuvik_native/native_lib.hpp"
#include "real_library.hpp"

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

}  // namespace nuvikcore_test
