#pragma once
// Loading the real library from the build's bin folder through the app's own bridge, on either
// platform.
#include <gtest/gtest.h>

#include <string>

#include "nuvik_native/native_lib.hpp"

namespace nuvikcore_test {

using namespace nuvik_native;

inline LoadOptions real_options() {
    LoadOptions options;
    options.installation_dir = "/nonexistent";
    options.getenv = [](std::string_view name) -> std::optional<std::string> {
        if (name == kLibraryDirVariable) return std::string(NV_REAL_LIB_DIR);
        return std::nullopt;
    };
    return options;
}

class RealLib : public ::testing::Test {
protected:
    void SetUp() override {
        auto ready = lib.init(loop, real_options());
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
