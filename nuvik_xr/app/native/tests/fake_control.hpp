#pragma once
// Reaching the scriptable library's control entries from a test, and loading options that
// point the bridge at it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "nuvik_native/loader.hpp"
#include "nuvikcore/fake_control.h"
#include "testsupport/build_tree.hpp"

namespace nuvik_native::fake_support {

using Bytes = std::vector<std::uint8_t>;

// The fake's control entries, from the library the bridge loads (one object per path).
struct FakeControl {
    FakeControl() {
        handle =
            dlopen((std::string(NV_FAKE_LIB_DIR) + "/" + kLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
    }
    template <class Fn>
    Fn get(const char* name) const {
        auto* symbol = dlsym(handle, name);
        if (!symbol) throw std::runtime_error(std::string("no entry ") + name);
        return reinterpret_cast<Fn>(symbol);
    }
    void script(const std::string& text) const { ASSERT_EQ(try_script(text), 0) << text; }
    // 0, or the number of the first line not understood.
    int try_script(const std::string& text) const {
        return get<decltype(&nuvikcore_fake_script)>("nuvikcore_fake_script")(text.c_str());
    }
    void wait_idle() const { get<decltype(&nuvikcore_fake_wait_idle)>("nuvikcore_fake_wait_idle")(); }
    void reset() const { get<decltype(&nuvikcore_fake_reset)>("nuvikcore_fake_reset")(); }
    int calls() const { return get<decltype(&nuvikcore_fake_call_count)>("nuvikcore_fake_call_count")(); }
    int call_id(int i) const { return get<decltype(&nuvikcore_fake_call_id)>("nuvikcore_fake_call_id")(i); }
    Bytes call_args(int i) const {
        auto read = get<decltype(&nuvikcore_fake_call_args)>("nuvikcore_fake_call_args");
        Bytes bytes(static_cast<std::size_t>(std::max(read(i, nullptr, 0), 0)));
        read(i, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return bytes;
    }
    Bytes last_args() const { return call_args(calls() - 1); }
    std::int64_t count(std::uint64_t address) const {
        return get<decltype(&nuvikcore_fake_strong_count)>("nuvikcore_fake_strong_count")(address);
    }
    int live(const char* type) const {
        return get<decltype(&nuvikcore_fake_live_objects)>("nuvikcore_fake_live_objects")(type);
    }
    std::int64_t stream_port(int id) const {
        return get<decltype(&nuvikcore_fake_stream_port)>("nuvikcore_fake_stream_port")(id);
    }
    int faults() const { return get<decltype(&nuvikcore_fake_faults)>("nuvikcore_fake_faults")(); }
    int open_buffers() const {
        return get<decltype(&nuvikcore_fake_open_buffers)>("nuvikcore_fake_open_buffers")();
    }

    void* handle;
};

inline const FakeControl& fake() {
    static FakeControl control;
    return control;
}

inline LoadOptions fake_options(std::string folder = NV_FAKE_LIB_DIR) {
    LoadOptions options;
    options.installation_dir = "/nonexistent";
    options.getenv = [folder = std::move(folder)](std::string_view name) -> std::optional<std::string> {
        if (name == kLibraryDirVariable) return folder;
        return std::nullopt;
    };
    return options;
}

inline Bytes le64(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}
inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes string_bytes(const std::string& s) {
    Bytes b{static_cast<std::uint8_t>(s.size()), static_cast<std::uint8_t>(s.size() >> 8), 0, 0};
    return cat(b, Bytes(s.begin(), s.end()));
}

}  // namespace nuvik_native::fake_support
