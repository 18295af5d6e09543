#include "base/log.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace base::log {

namespace detail {
std::atomic<int> g_max_level{static_cast<int>(Level::Off)};
}  // namespace detail

namespace {
std::mutex g_mutex;
Sink g_sink;
}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Off: return "OFF";
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

void set_sink(Sink sink, Level max_level) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
    detail::g_max_level.store(g_sink ? static_cast<int>(max_level) : 0, std::memory_order_relaxed);
}

void clear_sink() {
    set_sink(nullptr, Level::Off);
}

Sink stderr_sink() {
    return [](const Record& record) {
        std::string line =
            fmt::format("{} {}: {}\n", level_name(record.level), record.target, record.message);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
}

void detail::dispatch(Level level, std::string_view target, std::string message) {
    std::lock_guard lock(g_mutex);
    if (!g_sink || static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
    g_sink(Record{level, std::string(target), std::move(message)});
}

struct Capture::State {
    mutable std::mutex mutex;
    std::vector<Record> records;
};

Capture::Capture(Level max_level) : state_(std::make_shared<State>()) {
    set_sink(
        [state = state_](const Record& record) {
            std::lock_guard lock(state->mutex);
            state->records.push_back(record);
        },
        max_level);
}

Capture::~Capture() {
    clear_sink();
}

std::vector<Record> Capture::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->records.begin(), state_->records.end(), [&](const Record& r) {
        return r.level == level && r.target == target && r.message == message;
    });
}

}  // namespace base::log
