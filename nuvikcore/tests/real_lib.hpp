#pragma once
// Loading the real library from the build's bin folder through the app's own bridge.
#include <dlfcn.h>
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

// An entry of the same loaded file the bridge uses.
inline void* real_entry(const char* name) {
    static void* handle = dlopen((std::string(NV_REAL_LIB_DIR) + "/" + kLibraryFileName).c_str(), RTLD_NOW);
    return handle ? dlsym(handle, name) : nullptr;
}

// The library's count of live objects.
inline int live_objects() {
    auto* entry = reinterpret_cast<int (*)()>(real_entry("nuvikcore_live_objects"));
    return entry ? entry() : -1;
}

inline void shutdown_library() {
    auto* entry = reinterpret_cast<void (*)()>(real_entry(NV_ENTRY_SHUTDOWN));
    ASSERT_NE(entry, nullptr);
    entry();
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
