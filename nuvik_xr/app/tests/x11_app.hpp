#pragma once
// The UI app's own application for a test program, on a private Xvfb with the xcb platform (the
// offscreen platform drops Material's backgrounds) or, for suites that need no display, offscreen;
// in temporary user folders either way.
#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdlib>
#include <string>

#include "foundation/service_registry.hpp"
#include "startup/startup.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace nvx::testing {

// The application as the app makes and prepares it, on Qt's `platform`, with the program name
// `name` (the first one given: its arguments live as long as the process, as the app's own do).
template <class App>
App* makeApplication(const char* name, const char* platform) {
    struct Arguments {
        std::string name;
        int argc = 1;
        char* argv[2] = {nullptr, nullptr};
    };
    static Arguments arguments{name};
    arguments.argv[0] = arguments.name.data();
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    auto* app = new App(arguments.argc, arguments.argv);
    nvx::prepareApplication(*app);
    return app;
}

// A suite of the UI app on a display of its own: the temporary folders, the server and the
// application, made in SetUpTestSuite and ended in TearDownTestSuite.
template <class App = QApplication>
class OnXvfb : public ::testing::Test {
  protected:
    // False when Xvfb did not start: the suite's tests skip then.
    static bool startOnXvfb(int width, int height, const char* name) {
        env = new testsupport::TempEnv;
        x = new testsupport::XServer({testsupport::XServer::Kind::Xvfb, width, height, true});
        if (!x->ok()) return false;
        app = makeApplication<App>(name, "xcb");
        return true;
    }
    // The same suite with no display (`x` stays empty).
    static void startOffscreen(const char* name) {
        env = new testsupport::TempEnv;
        app = makeApplication<App>(name, "offscreen");
    }
    // For suites with nothing else to end: the engine and its window, the app's services, then the
    // application and the rest.
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
        window = nullptr;
        nvx::ServiceRegistry::instance().clear();
        endApplication();
    }
    // After the suite's own windows and services: the app goes before its X server does.
    static void endApplication() {
        delete app;
        app = nullptr;
        delete x;
        x = nullptr;
        delete env;
        env = nullptr;
    }

    // Each test: skipped without the suite's display, and the suite's window there.
    void SetUp() override {
        if (x && !x->ok()) GTEST_SKIP() << "no Xvfb: " << x->error();
        ASSERT_NE(window, nullptr);
    }

    static inline testsupport::TempEnv* env = nullptr;
    static inline testsupport::XServer* x = nullptr;
    static inline App* app = nullptr;
    // The suite's engine and the window it shows, made by the suite.
    static inline QQmlApplicationEngine* engine = nullptr;
    static inline QQuickWindow* window = nullptr;
};

}  // namespace nvx::testing
