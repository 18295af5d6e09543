#pragma once
// Diagnostics: measurements by path ("fps", "process/cpu_usage", …), each with a history ring,
// its average and an exponential moving average.
#include "engine/app.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class Diagnostic {
  public:
    explicit Diagnostic(std::string path, std::size_t max_history = 120);
    const std::string& path() const { return path_; }
    void add_measurement(double value);
    std::optional<double> value() const;     // the newest
    std::optional<double> average() const;   // sum of the kept measurements / their number
    std::optional<double> smoothed() const;  // EMA, factor 2 / (max_history + 1)
    std::size_t history_len() const { return history_.size(); }
    std::size_t max_history() const { return max_history_; }
    void set_max_history(std::size_t n);
    const std::deque<double>& measurements() const { return history_; }

  private:
    std::string path_;
    std::size_t max_history_;
    double factor_;
    std::deque<double> history_;
    double sum_ = 0.0;
    std::optional<double> ema_;
};

class DiagnosticsStore {
  public:
    // Registers a diagnostic; one already there keeps its measurements.
    Diagnostic& add(Diagnostic diagnostic);
    Diagnostic* get(const std::string& path);
    const Diagnostic* get(const std::string& path) const;
    // Adds to a registered diagnostic; ignored when the path is not registered.
    void add_measurement(const std::string& path, double value);
    const std::map<std::string, Diagnostic>& all() const { return diagnostics_; }

  private:
    std::map<std::string, Diagnostic> diagnostics_;
};

struct DiagnosticsPlugin {
    void build(App& app);
};

// "fps" (frames per second of real time), "frame_time" (ms), "frame_count".
struct FrameTimeDiagnosticsPlugin {
    std::size_t max_history = 120;
    void build(App& app);
};

// "entity_count".
struct EntityCountDiagnosticsPlugin {
    std::size_t max_history = 120;
    void build(App& app);
};

// One reading of processor and memory load, in per cent.
struct SystemLoad {
    std::optional<double> process_cpu, system_cpu, process_mem, system_mem;
};

// Where loads come from: the OS (/proc on Linux, the Win32 calls on Windows) or a test.
class SystemLoadSource {
  public:
    virtual ~SystemLoadSource() = default;
    // Nothing until there is enough history (processor load needs two samples).
    virtual SystemLoad sample() = 0;
};
std::unique_ptr<SystemLoadSource> make_os_load_source();

// A description of the machine, logged once when the plugin is added.
struct SystemInfo {
    std::string os;
    std::string kernel;
    std::string cpu;
    std::size_t core_count = 0;
    std::string memory;
};
SystemInfo read_system_info();

// "process/cpu_usage", "system/cpu_usage", "process/mem_usage", "system/mem_usage"; sampled
// once per `interval` of real time.
struct SystemInformationDiagnosticsPlugin {
    std::size_t max_history = 120;
    Duration interval = std::chrono::seconds(1);
    std::shared_ptr<SystemLoadSource> source;  // the OS when empty
    void build(App& app);
};

namespace proc {
// Parsers of the Linux /proc texts (shared so tests can feed them).
struct CpuTimes {
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
};
std::optional<CpuTimes> parse_stat(std::string_view text);                  // /proc/stat
std::optional<std::uint64_t> parse_self_stat_ticks(std::string_view text);  // utime+stime of /proc/<pid>/stat
struct MemInfo {
    std::uint64_t total_kb = 0;
    std::uint64_t available_kb = 0;
};
std::optional<MemInfo> parse_meminfo(std::string_view text);
std::optional<std::uint64_t> parse_status_rss_kb(std::string_view text);  // VmRSS of /proc/<pid>/status

// Per-cent loads between two readings.
struct Reading {
    CpuTimes cpu;
    std::uint64_t process_ticks = 0;
    MemInfo mem;
    std::uint64_t rss_kb = 0;
};
SystemLoad load_between(const Reading& before, const Reading& now);
}  // namespace proc

}  // namespace engine
