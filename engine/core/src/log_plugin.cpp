#include "engine/log_plugin.hpp"

#include "base/out.hpp"

#include <fmt/chrono.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace engine {

namespace {
struct TargetLevel {
    std::string target;
    base::log::Level level;
};

std::optional<base::log::Level> level_from(std::string_view s) {
    using base::log::Level;
    for (Level l : {Level::Off, Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        std::string_view name = base::log::level_name(l);
        if (s.size() == name.size() &&
            std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) { return std::toupper(a) == b; }))
            return l;
    }
    return std::nullopt;
}

std::vector<TargetLevel> parse_filter(const std::string& filter) {
    std::vector<TargetLevel> out;
    std::size_t pos = 0;
    while (pos <= filter.size()) {
        std::size_t comma = filter.find(',', pos);
        std::string item = filter.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t eq = item.find('=');
        if (eq != std::string::npos)
            if (auto level = level_from(item.substr(eq + 1))) out.push_back({item.substr(0, eq), *level});
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Longest target first, so the most specific one decides.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.target.size() > b.target.size(); });
    return out;
}

bool target_matches(std::string_view target, std::string_view prefix) {
    if (target.substr(0, prefix.size()) != prefix) return false;
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}
}  // namespace

std::string format_log_line(const base::log::Record& record) {
    auto now = std::chrono::system_clock::now();
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z {:>5} {}: {}", fmt::gmtime(secs), micros,
                       base::log::level_name(record.level), record.target, record.message);
}

base::log::Sink stdout_log_sink(base::log::Level level, const std::string& filter) {
    auto targets = parse_filter(filter);
    return [level, targets](const base::log::Record& record) {
        base::log::Level max = level;
        for (const auto& t : targets)
            if (target_matches(record.target, t.target)) {
                max = t.level;
                break;
            }
        if (static_cast<int>(record.level) > static_cast<int>(max)) return;
        base::out::write_line(format_log_line(record));
    };
}

void LogPlugin::build(App&) {
    base::log::Level max = level;
    for (const auto& t : parse_filter(filter)) max = std::max(max, t.level);
    base::log::set_sink(stdout_log_sink(level, filter), max);
}

}  // namespace engine
