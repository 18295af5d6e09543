#pragma once
// The app's start-up, step by step: the companion library, the log, the services in their fixed
// order (each initialisation awaited), then the window and the root screen.
#include <QString>

#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "nuvik_native/event_loop.hpp"
#include "nuvik_native/loader.hpp"

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;
class QGuiApplication;

namespace nvx {

// Names, version and style of the app; before the QML engine exists.
void prepareApplication(QGuiApplication& app);

// Another UI app of this user runs already: this one serves nothing, writes no log and ends.
struct AlreadyRunning : std::runtime_error {
    AlreadyRunning() : std::runtime_error("NuvikXR is already running") {}
};

// Makes this the one UI app of this user for the rest of the process (a lock beside the
// preferences); false when another one holds it.
bool claimSingleInstance();

// For a second app: brings the window of the one that holds the lock to the front where the
// platform allows it; false when it could not.
bool showRunningApp();

// SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal, Ctrl+C) end the app as a close does,
// without asking (MainApp::endWithoutAsking), with status 0. On Windows, where the session's end
// is the request, it stops the renderer and puts the preferences on the disk. From now on; before
// the event loop runs.
void endOnStopSignals();

// Steps 1 to 5, once this is the only UI app (else AlreadyRunning). Fails with the first step
// that fails.
QCoro::Task<> initialize(nuvik_native::EventLoop& loop, nuvik_native::LoadOptions options);

class AppService;
// The objects behind the views' singletons: the app service given, the links from the settings.
void registerViewTypes(QQmlEngine& engine, AppService& appService);

// Steps 6 and 7: the window, titled and shown, and the root screen started on the splash.
QQuickWindow* showWindow(QQmlApplicationEngine& engine);

inline constexpr const char* kWindowTitle = "NuvikXR";

}  // namespace nvx
