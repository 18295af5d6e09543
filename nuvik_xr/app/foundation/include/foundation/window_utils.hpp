#pragma once
// Bringing the app's window to the display under the mouse cursor.
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWindow;

namespace nvx {

struct DisplayInfo {
    QString id;
    QString name;
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
};

// The top-left corner that centres a window of `window` size on the display chosen for
// `cursor`: the first that contains it, else (with several displays) the one whose centre is
// nearest, else the primary one.
QPointF windowPositionFor(const QSizeF& window, const DisplayInfo& primary,
                          const std::vector<DisplayInfo>& displays, const QPointF& cursor);

// The app's window, set once it exists.
void setAppWindow(QWindow* window);
QWindow* appWindow();

QCoro::Task<QPointF> calcWindowPositionType(QSizeF windowSize);
QCoro::Task<> moveWindowToCurrentCursorPosition();

}  // namespace nvx
