#pragma once
// Entries of the loaded real library reached directly, beside the bridge (Linux).
#include <dlfcn.h>

#include <string>

#include "real_lib.hpp"
#include "testsupport/build_tree.hpp"

namespace nuvikcore_test {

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

}  // namespace nuvikcore_test
