// System load and description from /proc and uname.
#include "engine/diagnostics.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace engine {

namespace {
std::string read_file(const char* path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<proc::Reading> read_now() {
    auto cpu = proc::parse_stat(read_file("/proc/stat"));
    auto ticks = proc::parse_self_stat_ticks(read_file("/proc/self/stat"));
    auto mem = proc::parse_meminfo(read_file("/proc/meminfo"));
    auto rss = proc::parse_status_rss_kb(read_file("/proc/self/status"));
    if (!cpu || !ticks || !mem || !rss) return std::nullopt;
    return proc::Reading{*cpu, *ticks, *mem, *rss};
}

class ProcLoadSource final : public SystemLoadSource {
  public:
    SystemLoad sample() override {
        auto now = read_now();
        if (!now) return {};
        SystemLoad load;
        if (last_) {
            load = proc::load_between(*last_, *now);
        } else {
            // Memory is known at once; processor load needs a second reading.
            proc::Reading same = *now;
            load = proc::load_between(same, *now);
            load.process_cpu.reset();
            load.system_cpu.reset();
        }
        last_ = now;
        return load;
    }

  private:
    std::optional<proc::Reading> last_;
};
}  // namespace

std::unique_ptr<SystemLoadSource> make_os_load_source() {
    return std::make_unique<ProcLoadSource>();
}

SystemInfo read_system_info() {
    SystemInfo info;
    std::string os_release = read_file("/etc/os-release");
    std::istringstream lines(os_release);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            info.os = line.substr(12);
            if (info.os.size() >= 2 && info.os.front() == '"')
                info.os = info.os.substr(1, info.os.size() - 2);
        }
    }
    if (info.os.empty()) info.os = "Linux";
    utsname u{};
    if (uname(&u) == 0) info.kernel = u.release;
    std::istringstream cpuinfo(read_file("/proc/cpuinfo"));
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) info.cpu = line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    info.core_count = std::thread::hardware_concurrency();
    if (auto mem = proc::parse_meminfo(read_file("/proc/meminfo")))
        info.memory = fmt::format("{:.1f} GiB", static_cast<double>(mem->total_kb) / (1024.0 * 1024.0));
    return info;
}

}  // namespace engine
