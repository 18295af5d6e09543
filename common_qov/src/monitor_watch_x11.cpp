#include "common_qov/x11_monitor_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "common_qov/x11_monitors.hpp"
#include "monitor_read_x11.hpp"

namespace common_qov::x11 {

struct MonitorWatch::Impl {
    std::unique_ptr<Connection> connection;
    int event_base = 0;
    int stop_pipe[2] = {-1, -1};
    std::thread thread;

    // Held from a reading's request to its storing, so a later reading is never overwritten by
    // an earlier one (the watch's thread and `refresh` both read).
    std::mutex reading;
    mutable std::mutex mutex;
    std::vector<MonitorInfo> monitors;
    std::mutex callback_mutex;
    std::function<void()> changed;

    ~Impl() {
        if (thread.joinable()) {
            const char stop = 0;
            (void)!::write(stop_pipe[1], &stop, 1);
            thread.join();
        }
        for (int fd : stop_pipe)
            if (fd >= 0) ::close(fd);
    }

    void read_again() { read_on(*connection); }

    void read_on(Connection& reader) {
        {
            std::lock_guard order(reading);
            auto now = read_monitors(reader.get(), ResourcesQuery::Current);
            (void)reader.take_error();  // an output gone between two requests: the next event reads again
            if (!now) return;
            std::lock_guard lock(mutex);
            if (*now == monitors) return;
            monitors = std::move(*now);
        }
        std::lock_guard lock(callback_mutex);
        if (changed) changed();
    }

    void run() {
        Display* display = connection->get();
        for (;;) {
            bool changes = false;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == event_base + RRScreenChangeNotify || event.type == event_base + RRNotify) {
                    XRRUpdateConfiguration(&event);
                    changes = true;
                }
            }
            // A reading's replies can bring later events into Xlib's queue, where poll would
            // never see them: look at the queue again before waiting on the socket.
            if (changes) {
                read_again();
                continue;
            }
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        }
    }
};

std::unique_ptr<MonitorWatch> MonitorWatch::start() {
    auto impl = std::make_unique<Impl>();
    bool randr = false;
    impl->connection = Connection::open([&](Display* display) {
        int error_base = 0;
        randr = XRRQueryExtension(display, &impl->event_base, &error_base) != 0;
        // Selected before the first reading, so no change falls between the two.
        if (randr)
            XRRSelectInput(display, DefaultRootWindow(display),
                           RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
    });
    if (!impl->connection || !randr) return nullptr;
    // The first reading probes, as the monitor list does, so both start from the same view.
    auto first = read_monitors(impl->connection->get(), ResourcesQuery::Probe);
    if (!first || ::pipe(impl->stop_pipe) != 0) return nullptr;
    impl->monitors = std::move(*first);
    Impl* running = impl.get();
    impl->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<MonitorWatch>(new MonitorWatch(std::move(impl)));
}

MonitorWatch::MonitorWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MonitorWatch::~MonitorWatch() = default;

std::vector<MonitorInfo> MonitorWatch::monitors() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->monitors;
}

void MonitorWatch::refresh() {
    if (auto reader = Connection::open()) impl_->read_on(*reader);
}

void MonitorWatch::on_change(std::function<void()> changed) {
    std::lock_guard lock(impl_->callback_mutex);
    impl_->changed = std::move(changed);
}

}  // namespace common_qov::x11
