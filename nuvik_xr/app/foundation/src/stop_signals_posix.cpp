#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <string>
#include <utility>

#include "base/stop_signals.hpp"
#include "foundation/logger.hpp"
#include "foundation/stop_signals.hpp"

namespace nvx {

namespace {

// The handler only passes the signal's number to the event loop, which does the stop.
int g_signals[2] = {-1, -1};
StopRequests g_requests;

void pass_on(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    (void)::write(g_signals[1], &byte, 1);
    errno = saved;
}

}  // namespace

void onStopRequests(StopRequests requests) {
    g_requests = std::move(requests);
    if (g_signals[0] >= 0 || ::pipe2(g_signals, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signals[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        int first = 0;
        while (::read(g_signals[0], &byte, 1) == 1)
            if (first == 0) first = byte;
        if (first == 0) return;
        logInfo("Stopping on signal " + std::to_string(first));
        if (g_requests.signal) g_requests.signal();
    });
    base::handle_stop_signals(pass_on);
}

}  // namespace nvx
