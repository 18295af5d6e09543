#include "foundation/system_tools.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>

#include <stdexcept>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

namespace nvx {

namespace {

QString firstIPv4(QNetworkInterface::InterfaceType wanted, bool anyType) {
    for (const auto& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (!anyType && face.type() != wanted) continue;
        for (const auto& entry : face.addressEntries()) {
            const auto ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) return ip.toString();
        }
    }
    return {};
}

class QtSystemTools : public SystemTools {
  public:
    QCoro::Task<ProgramResult> run(QString program, QStringList arguments) override {
        QProcess process;
        auto running = qCoro(process);
        if (!co_await running.start(program, arguments))
            throw std::runtime_error("Cannot start " + program.toStdString());
        // Waits as long as the program runs: pkexec waits for the user's password.
        co_await running.waitForFinished(-1);
        ProgramResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        co_return result;
    }
    void copyToClipboard(const QString& text) override {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    }
    bool udevRulesInstalled(const QString& bundled) override { return platformUdevRulesInstalled(bundled); }
    QString localAddress() override {
        // A computer without Wi-Fi still has an address the glasses' phone may reach.
        QString address = firstIPv4(QNetworkInterface::Wifi, false);
        return address.isEmpty() ? firstIPv4(QNetworkInterface::Unknown, true) : address;
    }
    QString installationFolder() override { return QCoreApplication::applicationDirPath(); }
    QCoro::Task<> sleep(std::chrono::milliseconds time) override { return QCoro::sleepFor(time); }
};

std::unique_ptr<SystemTools>& current() {
    static std::unique_ptr<SystemTools> tools;
    return tools;
}

}  // namespace

SystemTools& systemTools() {
    if (!current()) current() = std::make_unique<QtSystemTools>();
    return *current();
}

void setSystemTools(std::unique_ptr<SystemTools> tools) {
    current() = std::move(tools);
}

}  // namespace nvx
