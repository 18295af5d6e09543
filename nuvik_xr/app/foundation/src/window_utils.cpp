#include "foundation/window_utils.hpp"

#include <fmt/format.h>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/logger.hpp"

namespace nvx {

namespace {

struct Rect {
    double left, top, width, height;
    bool contains(const QPointF& p) const {
        return left <= p.x() && p.x() < left + width && top <= p.y() && p.y() < top + height;
    }
    QPointF centre() const { return {left + width / 2, top + height / 2}; }
    std::string text() const { return fmt::format("({}, {}, {}x{})", left, top, width, height); }
};

Rect rect_of(const DisplayInfo& d) {
    QPointF origin = d.visiblePosition.value_or(QPointF(0, 0));
    return {origin.x(), origin.y(), d.size.width(), d.size.height()};
}

std::string point_text(const QPointF& p) {
    return fmt::format("({}, {})", p.x(), p.y());
}

QPointer<QWindow>& window_slot() {
    static QPointer<QWindow> window;
    return window;
}

DisplayInfo info_of(const QScreen* screen) {
    return {screen->serialNumber().isEmpty() ? screen->name() : screen->serialNumber(), screen->name(),
            QSizeF(screen->geometry().size()), QPointF(screen->availableGeometry().topLeft()),
            QSizeF(screen->availableGeometry().size())};
}

}  // namespace

QPointF windowPositionFor(const QSizeF& window, const DisplayInfo& primary,
                          const std::vector<DisplayInfo>& displays, const QPointF& cursor) {
    logInfo("Cursor Screen Point: " + point_text(cursor));
    const DisplayInfo* chosen = nullptr;
    for (const auto& display : displays) {
        Rect r = rect_of(display);
        bool inside = r.contains(cursor);
        logInfo("Display " + display.name.toStdString() + ": " + r.text() +
                " contains cursor: " + (inside ? "true" : "false"));
        if (inside) {
            chosen = &display;
            break;
        }
    }
    if (!chosen) {
        logInfo("No display found for cursor position, using primary display");
        chosen = &primary;
        if (displays.size() > 1) {
            double best = std::numeric_limits<double>::infinity();
            for (const auto& display : displays) {
                QPointF c = rect_of(display).centre();
                double distance = std::hypot(c.x() - cursor.x(), c.y() - cursor.y());
                if (distance < best) {
                    best = distance;
                    chosen = &display;
                }
            }
            logInfo(
                fmt::format("Using closest display: {} (distance: {})", chosen->name.toStdString(), best));
        }
    }
    QSizeF area = chosen->visibleSize.value_or(chosen->size);
    QPointF origin = chosen->visiblePosition.value_or(QPointF(0, 0));
    return {origin.x() + area.width() / 2 - window.width() / 2,
            origin.y() + (area.height() / 2 - window.height() / 2)};
}

void setAppWindow(QWindow* window) {
    window_slot() = window;
}
QWindow* appWindow() {
    return window_slot().data();
}

QCoro::Task<QPointF> calcWindowPositionType(QSizeF windowSize) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) throw std::runtime_error("No primary display");
    std::vector<DisplayInfo> displays;
    for (const QScreen* screen : QGuiApplication::screens()) displays.push_back(info_of(screen));
    QPointF cursor = QCursor::pos();
    co_return windowPositionFor(windowSize, info_of(primary), displays, cursor);
}

QCoro::Task<> moveWindowToCurrentCursorPosition() {
    QWindow* window = appWindow();
    if (!window) throw std::runtime_error("The app has no window");
    window->show();
    window->raise();
    window->requestActivate();
    QPointF position = co_await calcWindowPositionType(QSizeF(window->size()));
    if (!appWindow()) co_return;
    window->setPosition(
        QPoint(static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))));
}

}  // namespace nvx
