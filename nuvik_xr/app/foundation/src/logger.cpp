#include "foundation/logger.hpp"

#include <fmt/format.h>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <iostream>

#include "nuvik_native/native_lib.hpp"

namespace nvx {

namespace {

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string describe(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
    return "no error";
}

}  // namespace

std::string format_timestamp(const std::tm& local) {
    return fmt::format("{:02}-{:02} {:02}:{:02}:{:02}", local.tm_mday, local.tm_mon + 1, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

LoggerService& LoggerService::instance() {
    static LoggerService service;
    return service;
}

bool LoggerService::start_file() {
    const auto path = *folder_ / kLogFileName;
    if (file_.is_open()) file_.close();
    file_.clear();
    // Emptied, then written only at its end.
    if (!std::ofstream(path, std::ios::out | std::ios::trunc | std::ios::binary)) return false;
    file_.open(path, std::ios::app | std::ios::binary);
    size_ = 0;
    return file_.is_open();
}

bool LoggerService::open(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
    if (!start_file()) {
        folder_.reset();
        return false;
    }
    // One run's entries only.
    std::error_code ignored;
    std::filesystem::remove(folder / kPreviousLogFileName, ignored);
    return true;
}

bool LoggerService::is_open() const {
    std::lock_guard lock(mutex_);
    return file_.is_open();
}

std::optional<std::filesystem::path> LoggerService::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::filesystem::path LoggerService::file_path() const {
    std::lock_guard lock(mutex_);
    return folder_ ? *folder_ / kLogFileName : std::filesystem::path();
}

void LoggerService::set_clock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void LoggerService::close() {
    std::lock_guard lock(mutex_);
    if (file_.is_open()) file_.close();
    folder_.reset();
    size_ = 0;
}

void LoggerService::plain(std::string_view text) {
    std::string entry;
    bool first = true;
    for (auto line : split_lines(text)) {
        if (first) {
            std::tm now = clock_ ? clock_() : local_now();
            entry += format_timestamp(now) + " ";
            first = false;
        }
        entry.append(line);
        entry += '\n';
    }
    write(entry);
}

void LoggerService::error(std::string_view text, const std::vector<std::string>& stack) {
    std::string entry;
    for (auto line : split_lines(text)) {
        entry.append(line);
        entry += '\n';
    }
    for (const auto& frame : stack) entry += frame + "\n";
    std::tm now = clock_ ? clock_() : local_now();
    entry += format_timestamp(now) + " [ERROR] \n";
    write(entry);
}

void LoggerService::write(std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (!file_.is_open()) return;
    // One entry never fills more than a file.
    if (entry.size() > kLogFileLimit) entry = entry.substr(0, kLogFileLimit);
    if (size_ > 0 && size_ + entry.size() > kLogFileLimit) {
        file_.close();
        std::error_code ignored;
        std::filesystem::rename(*folder_ / kLogFileName, *folder_ / kPreviousLogFileName, ignored);
        if (!start_file()) return;
    }
    file_.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    file_.flush();
    if (file_)
        size_ += entry.size();
    else
        file_.clear();  // a failed write is swallowed; the next one tries again
}

void logDebug(std::string_view text) {
    LoggerService::instance().debug(text);
}
void logInfo(std::string_view text) {
    LoggerService::instance().info(text);
}
void logError(std::string_view text) {
    auto& log = LoggerService::instance();
    if (log.is_open()) log.error(text, caller_stack(4));
}
void logError(const std::exception& error) {
    logError(std::string_view(error.what()));
}
void logError(std::exception_ptr error) {
    logError(std::string_view(describe(error)));
}

void logNativeStreamFaults() {
    nuvik_native::set_listener_fault_sink([](std::string_view stream, std::string_view fault) {
        logError("The listener of " + std::string(stream) + " failed: " + std::string(fault) +
                 "; the stream goes on");
    });
}

QCoro::Task<> initLogger() {
    try {
        std::optional<std::string> folder = co_await nuvik_native::getLogPath();
        QString path = folder ? QString::fromStdString(*folder) : QString();
        if (path.isEmpty()) path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (path.isEmpty()) co_return;
        std::cout << "logsPath: " << path.toStdString() << std::endl;
        if (!QDir().mkpath(path)) co_return;
        if (!LoggerService::instance().open(std::filesystem::path(path.toStdString()))) co_return;
        logNativeStreamFaults();
    } catch (...) {
        // The app runs without a log.
    }
}

void openLogDirectory() {
    auto folder = LoggerService::instance().folder();
    QString path = folder ? QString::fromStdString(folder->string()) : QString();
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace nvx
