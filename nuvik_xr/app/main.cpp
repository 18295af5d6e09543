// nuvik_xr: the control panel of the display glasses.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "foundation/display_check.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "startup/startup.hpp"

namespace {

QCoro::Task<> run(nuvik_native::EventLoop& loop, QQmlApplicationEngine& engine) {
    try {
        co_await nvx::initialize(loop, nuvik_native::LoadOptions::defaults());
        nvx::showWindow(engine);
    } catch (const nvx::AlreadyRunning& error) {
        // Said on standard error too: a start from a terminal, or where no window can be shown.
        std::cerr << error.what() << std::endl;
        nvx::showRunningApp();
        QCoreApplication::exit(0);
    } catch (const std::exception& error) {
        // No window: say why and end instead of staying as an invisible process.
        std::cerr << "nuvik_xr: start-up failed: " << error.what() << std::endl;
        QCoreApplication::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (auto missing = nvx::missingDisplay(argc, argv)) {
        std::cerr << *missing << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    nvx::prepareApplication(app);
    app.setQuitOnLastWindowClosed(false);  // the close flow decides
    nuvik_native::qt::QtEventLoop loop;
    QQmlApplicationEngine engine;
    nvx::endOnStopSignals();
    QTimer::singleShot(0, &app, [&] { run(loop, engine); });
    int code = app.exec();
    if (nvx::ServiceRegistry::instance().has<nvx::StorageService>())
        nvx::service<nvx::StorageService>().flush();
    std::fflush(nullptr);
    // The library's threads and the services need not be torn down one by one.
    std::_Exit(code);
}
