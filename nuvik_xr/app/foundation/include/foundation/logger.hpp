#pragma once
// The app's one log file, "nuvikxr.log": truncated when it opens, one entry per call, every
// level written. Calls before it opens (or after opening failed) are dropped; a failing write
// is swallowed. The file never grows past kLogFileLimit: an entry that would take it past is
// written to a new one, and the full one is kept as "nuvikxr.1.log" (the one before it goes), so
// the run's log takes at most twice the limit on the disk, whatever the renderer prints. Writes
// only append, so a second writer can never write over what the first wrote.
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

namespace nvx {

inline constexpr const char* kLogFileName = "nuvikxr.log";
inline constexpr const char* kPreviousLogFileName = "nuvikxr.1.log";
inline constexpr std::size_t kLogFileLimit = std::size_t{10} << 20;

// "03-02 09:05:07": day-month hour:minute:second, two digits each.
std::string format_timestamp(const std::tm& local);

// Up to `limit` frames of the caller's stack, "#<i>   <frame>", the logging facility's own
// frames left out.
std::vector<std::string> caller_stack(std::size_t limit);

class LoggerService {
  public:
    using Clock = std::function<std::tm()>;

    static LoggerService& instance();

    // Opens <folder>/nuvikxr.log from its start; false (and still closed) when it cannot.
    bool open(const std::filesystem::path& folder);
    bool is_open() const;
    std::optional<std::filesystem::path> folder() const;
    std::filesystem::path file_path() const;

    void debug(std::string_view text) { plain(text); }
    void info(std::string_view text) { plain(text); }
    void error(std::string_view text, const std::vector<std::string>& stack);

    // Local time by default; tests fix it.
    void set_clock(Clock clock);
    // Back to not open, for tests.
    void close();

  private:
    void plain(std::string_view text);
    void write(std::string_view entry);
    // Opens the log file afresh, empty; the lock is held.
    bool start_file();

    mutable std::mutex mutex_;
    std::ofstream file_;
    std::size_t size_ = 0;  // of the file now written
    std::optional<std::filesystem::path> folder_;
    Clock clock_;
};

void logDebug(std::string_view text);
void logInfo(std::string_view text);
void logError(std::string_view text);
void logError(const std::exception& error);
// The error being handled, inside a catch block.
void logError(std::exception_ptr error);

// From now on a native stream's listener that throws is logged at error level with the stream's
// name (the stream itself goes on).
void logNativeStreamFaults();

// Finds the log folder (the library's, else the documents folder) and opens the log. Any failure
// leaves the log closed and is not reported.
QCoro::Task<> initLogger();

// Opens the log folder in the file manager; errors are ignored.
void openLogDirectory();

}  // namespace nvx
