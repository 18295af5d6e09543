#include "qt_test_app.hpp"

#include "event_wait.hpp"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

namespace nvx::testing {

namespace {

struct QtApplication : ::testing::Environment {
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "nuvik_xr_service_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        QCoreApplication::setApplicationVersion("1.2.0");
    }
    QGuiApplication* app = nullptr;
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waits::runUntil(done, timeout);
}

void runFor(std::chrono::milliseconds time) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    runUntil([&timer] { return !timer.isActive(); }, time + std::chrono::seconds(5));
}

}  // namespace nvx::testing
