#include <QGuiApplication>
#include <QSessionManager>

#include <utility>

#include "foundation/stop_signals.hpp"

namespace nvx {

void onStopRequests(StopRequests requests) {
    // The session's end asks the app to save its state and ends it right after: there is no time
    // to wait for the renderer's own end.
    QObject::connect(
        qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
        [sessionEnd = std::move(requests.sessionEnd)](QSessionManager&) {
            if (sessionEnd) sessionEnd();
        },
        Qt::DirectConnection);
}

}  // namespace nvx
