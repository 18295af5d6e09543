#include "engine/diagnostics.hpp"

#include <charconv>

namespace engine {

Diagnostic::Diagnostic(std::string path, std::size_t max_history)
    : path_(std::move(path)),
      max_history_(max_history == 0 ? 1 : max_history),
      factor_(2.0 / (static_cast<double>(max_history_) + 1.0)) {}

void Diagnostic::set_max_history(std::size_t n) {
    max_history_ = n == 0 ? 1 : n;
    factor_ = 2.0 / (static_cast<double>(max_history_) + 1.0);
    while (history_.size() > max_history_) {
        sum_ -= history_.front();
        history_.pop_front();
    }
}

void Diagnostic::add_measurement(double value) {
    if (history_.size() == max_history_) {
        sum_ -= history_.front();
        history_.pop_front();
    }
    history_.push_back(value);
    sum_ += value;
    ema_ = ema_ ? *ema_ + factor_ * (value - *ema_) : value;
}

std::optional<double> Diagnostic::value() const {
    if (history_.empty()) return std::nullopt;
    return history_.back();
}

std::optional<double> Diagnostic::average() const {
    if (history_.empty()) return std::nullopt;
    // Summed afresh: the running sum drifts after many additions and removals.
    double sum = 0.0;
    for (double v : history_) sum += v;
    return sum / static_cast<double>(history_.size());
}

std::optional<double> Diagnostic::smoothed() const {
    return history_.empty() ? std::nullopt : ema_;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the store when its path is new
Diagnostic& DiagnosticsStore::add(Diagnostic diagnostic) {
    auto [it, inserted] = diagnostics_.try_emplace(diagnostic.path(), std::move(diagnostic));
    return it->second;
}
Diagnostic* DiagnosticsStore::get(const std::string& path) {
    auto it = diagnostics_.find(path);
    return it == diagnostics_.end() ? nullptr : &it->second;
}
const Diagnostic* DiagnosticsStore::get(const std::string& path) const {
    auto it = diagnostics_.find(path);
    return it == diagnostics_.end() ? nullptr : &it->second;
}
void DiagnosticsStore::add_measurement(const std::string& path, double value) {
    if (Diagnostic* d = get(path)) d->add_measurement(value);
}

void DiagnosticsPlugin::build(App& app) {
    app.init_resource<DiagnosticsStore>();
}

namespace {
void measure_frame_time(Res<Time> time, ResMut<DiagnosticsStore> store, Local<std::uint64_t> frames) {
    ++*frames;
    store->add_measurement("frame_count", static_cast<double>(*frames));
    double secs = as_secs(time->real_delta());
    if (secs <= 0.0) return;  // the first frame has no delta
    store->add_measurement("frame_time", secs * 1000.0);
    store->add_measurement("fps", 1.0 / secs);
}

void measure_entity_count(World& world) {
    if (auto* store = world.get_resource<DiagnosticsStore>())
        store->add_measurement("entity_count", static_cast<double>(world.entity_count()));
}

struct LoadSampler {
    std::shared_ptr<SystemLoadSource> source;
    Duration interval;
    Duration since_last{};
    bool first = true;
};

void measure_system_load(Res<Time> time, ResMut<LoadSampler> sampler, ResMut<DiagnosticsStore> store) {
    sampler->since_last += time->real_delta();
    if (!sampler->first && sampler->since_last < sampler->interval) return;
    sampler->first = false;
    sampler->since_last = Duration::zero();
    SystemLoad load = sampler->source->sample();
    if (load.process_cpu) store->add_measurement("process/cpu_usage", *load.process_cpu);
    if (load.system_cpu) store->add_measurement("system/cpu_usage", *load.system_cpu);
    if (load.process_mem) store->add_measurement("process/mem_usage", *load.process_mem);
    if (load.system_mem) store->add_measurement("system/mem_usage", *load.system_mem);
}
}  // namespace

void FrameTimeDiagnosticsPlugin::build(App& app) {
    auto& store = app.world().init_resource<DiagnosticsStore>();
    for (const char* path : {"fps", "frame_time", "frame_count"}) store.add(Diagnostic(path, max_history));
    app.add_systems(Update, system(measure_frame_time).named("measure_frame_time"));
}

void EntityCountDiagnosticsPlugin::build(App& app) {
    app.world().init_resource<DiagnosticsStore>().add(Diagnostic("entity_count", max_history));
    app.add_systems(Update, system(measure_entity_count).named("measure_entity_count"));
}

void SystemInformationDiagnosticsPlugin::build(App& app) {
    auto& store = app.world().init_resource<DiagnosticsStore>();
    for (const char* path :
         {"process/cpu_usage", "system/cpu_usage", "process/mem_usage", "system/mem_usage"})
        store.add(Diagnostic(path, max_history));
    std::shared_ptr<SystemLoadSource> src = source;
    if (!src) {
        src = make_os_load_source();
        SystemInfo info = read_system_info();
        base::log::info(
            "engine::diagnostic",
            "SystemInfo {{ os: \"{}\", kernel: \"{}\", cpu: \"{}\", core_count: \"{}\", memory: \"{}\" }}",
            info.os, info.kernel, info.cpu, info.core_count, info.memory);
    }
    app.insert_resource(LoadSampler{std::move(src), interval})
        .add_systems(Update, system(measure_system_load).named("measure_system_load"));
}

namespace proc {

namespace {
std::string_view next_field(std::string_view& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    std::size_t end = text.find_first_of(" \t\n");
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return field;
}
std::optional<std::uint64_t> to_u64(std::string_view s) {
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}
std::optional<std::uint64_t> field_kb(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            std::string_view rest = line.substr(key.size() + 1);
            return to_u64(next_field(rest));
        }
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
    }
    return std::nullopt;
}
}  // namespace

std::optional<CpuTimes> parse_stat(std::string_view text) {
    if (next_field(text) != "cpu") return std::nullopt;
    CpuTimes t;
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    for (int i = 0; i < 8; ++i) {
        std::string_view f = next_field(text);
        if (f.empty() && i >= 4) break;  // old kernels have fewer columns
        auto v = to_u64(f);
        if (!v) return std::nullopt;
        t.total += *v;
        if (i == 3 || i == 4) t.idle += *v;
    }
    return t;
}

std::optional<std::uint64_t> parse_self_stat_ticks(std::string_view text) {
    // The command name may hold blanks and parentheses: fields count from the last ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    // After ')': state(3) ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime(14)
    // stime(15)
    std::optional<std::uint64_t> utime, stime;
    for (int field = 3; field <= 15; ++field) {
        std::string_view f = next_field(rest);
        if (f.empty()) return std::nullopt;
        if (field == 14) utime = to_u64(f);
        if (field == 15) stime = to_u64(f);
    }
    if (!utime || !stime) return std::nullopt;
    return *utime + *stime;
}

std::optional<MemInfo> parse_meminfo(std::string_view text) {
    auto total = field_kb(text, "MemTotal");
    auto available = field_kb(text, "MemAvailable");
    if (!total || !available || *total == 0) return std::nullopt;
    return MemInfo{*total, *available};
}

std::optional<std::uint64_t> parse_status_rss_kb(std::string_view text) {
    return field_kb(text, "VmRSS");
}

SystemLoad load_between(const Reading& before, const Reading& now) {
    SystemLoad load;
    if (now.cpu.total > before.cpu.total) {
        double total = static_cast<double>(now.cpu.total - before.cpu.total);
        double idle =
            static_cast<double>(now.cpu.idle >= before.cpu.idle ? now.cpu.idle - before.cpu.idle : 0);
        load.system_cpu = std::clamp((total - idle) / total * 100.0, 0.0, 100.0);
        double proc = static_cast<double>(
            now.process_ticks >= before.process_ticks ? now.process_ticks - before.process_ticks : 0);
        load.process_cpu = std::clamp(proc / total * 100.0, 0.0, 100.0);
    }
    if (now.mem.total_kb > 0) {
        double total = static_cast<double>(now.mem.total_kb);
        double used =
            static_cast<double>(now.mem.total_kb - std::min(now.mem.available_kb, now.mem.total_kb));
        load.system_mem = used / total * 100.0;
        load.process_mem = std::min(static_cast<double>(now.rss_kb) / total * 100.0, 100.0);
    }
    return load;
}

}  // namespace proc

}  // namespace engine
