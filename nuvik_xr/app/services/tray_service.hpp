#pragma once
// The tray icon with its one-item menu; clicking it, or choosing "Show", brings the window to
// the display under the cursor. Where the desktop has no tray there is simply no icon.
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class QSystemTrayIcon;
class QMenu;

namespace nvx {

class TrayService {
public:
    TrayService();
    ~TrayService();

    QCoro::Task<TrayService*> init();
    QCoro::Task<> showTray();
    bool hasIcon() const;

private:
    void _onTrayTap();

    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
};

}  // namespace nvx
