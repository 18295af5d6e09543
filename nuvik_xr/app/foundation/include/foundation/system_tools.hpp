#pragma once
// What the splash and home screens need of the computer beyond the companion library: running a
// program, the clipboard, the udev rules, the network address and the installation folder. One
// seam, so tests put a scripted stand-in in its place.
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

namespace nvx {

struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class SystemTools {
  public:
    virtual ~SystemTools() = default;
    // Runs the program to its end; raises when it cannot be started.
    virtual QCoro::Task<ProgramResult> run(QString program, QStringList arguments) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
    // Whether the system's udev rules are the app's own rules file (`bundled`).
    virtual bool udevRulesInstalled(const QString& bundled) = 0;
    // The computer's Wi-Fi IPv4 address, else another of its network addresses; empty when it
    // has none.
    virtual QString localAddress() = 0;
    // The folder that holds the app's executable.
    virtual QString installationFolder() = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds time) = 0;
};

// The tools in use; the real ones until a test sets others.
SystemTools& systemTools();
void setSystemTools(std::unique_ptr<SystemTools> tools);

// Where the system keeps the app's udev rules.
inline constexpr const char* kUdevRulesFileName = "70-nuvikxr-drivers.rules";
inline constexpr const char* kInstalledUdevRules = "/etc/udev/rules.d/70-nuvikxr-drivers.rules";

// The platform's answer for the udev rules (always present where there is no udev).
bool platformUdevRulesInstalled(const QString& bundled);

}  // namespace nvx
