#pragma once
// Starts the log output: records of base::log reach standard output (one whole line each,
// flushed) from the moment this plugin is added; records from before are dropped.
#include "engine/app.hpp"

#include "base/log.hpp"

#include <string>

namespace engine {

struct LogPlugin {
    base::log::Level level = base::log::Level::Info;
    // Per-target levels, "target=level" separated by commas, e.g. "engine::window=debug,wgpu=error".
    // A target matches its own name and everything below it ("a" matches "a::b").
    std::string filter;
    void build(App& app);
};

// The line a record is printed as: "<UTC time>  LEVEL target: message".
std::string format_log_line(const base::log::Record& record);

// The sink the plugin installs (also for programs without an App).
base::log::Sink stdout_log_sink(base::log::Level level, const std::string& filter);

}  // namespace engine
