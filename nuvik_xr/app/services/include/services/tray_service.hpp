#pragma once
// The tray icon with its one-item menu; clicking it, or choosing "Show", brings the window to
// the display under the cursor. Where the desktop has no tray there is simply no icon.
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QMenu;

namespace nvx {

class TrayService {
  public:
    // `tap` replaces bringing the window (tests).
    explicit TrayService(std::function<void()> tap = {});
    ~TrayService();

    QCoro::Task<TrayService*> init();
    QCoro::Task<> showTray();
    bool hasIcon() const;

    // A mouse event on the icon, as the tray reports it.
    void onTrayEvent(QSystemTrayIcon::ActivationReason reason);
    // A menu item chosen, by its key; unknown keys do nothing.
    void onMenuItem(const QString& key, const QString& text);

  private:
    void onTrayTap();

    std::function<void()> tap_;

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace nvx
