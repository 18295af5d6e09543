#include "nuvik_native/stream.hpp"

#include <cstdio>
#include <mutex>

namespace nuvik_native {

namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}
ListenerFaultSink& fault_sink() {
    static ListenerFaultSink sink;
    return sink;
}

std::string describe(std::exception_ptr fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

void set_listener_fault_sink(ListenerFaultSink sink) {
    std::lock_guard lock(sink_mutex());
    fault_sink() = std::move(sink);
}

void report_listener_fault(std::string_view stream, std::exception_ptr fault) noexcept {
    try {
        const std::string text = describe(fault);
        ListenerFaultSink sink;
        {
            std::lock_guard lock(sink_mutex());
            sink = fault_sink();
        }
        if (sink) {
            sink(stream, text);
        } else {
            std::fprintf(stderr, "The listener of %.*s failed: %s\n", static_cast<int>(stream.size()),
                         stream.data(), text.c_str());
        }
    } catch (...) {
        // Reporting must not end the stream either.
    }
}

}  // namespace nuvik_native
