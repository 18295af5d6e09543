#include "services/tray_service.hpp"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "modules/errors.hpp"
#include "modules/window_utils.hpp"
#include "services/logger.hpp"

namespace nvx {

TrayService::TrayService(std::function<void()> tap) : _tap(std::move(tap)) {}
TrayService::~TrayService() = default;

QCoro::Task<TrayService*> TrayService::init() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logInfo("No system tray on this desktop: the app runs without a tray icon");
        co_return this;
    }
    _icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { _onTrayEvent(reason); });
    showTray();  // not waited for
    co_return this;
}

QCoro::Task<> TrayService::showTray() {
    if (!_icon) co_return;
    _icon->setIcon(QIcon(":/assets/tray_icon.ico"));
    _menu = std::make_unique<QMenu>();
    _menu->addAction("Show")->setObjectName("show");
    QObject::connect(_menu.get(), &QMenu::triggered,
                     [this](QAction* action) { _onMenuItem(action->objectName(), action->text()); });
    _icon->setContextMenu(_menu.get());
    _icon->show();
    logDebug("Tray icon set");
    co_return;
}

bool TrayService::hasIcon() const { return _icon && _icon->isVisible(); }

void TrayService::_onTrayEvent(QSystemTrayIcon::ActivationReason reason) {
    // A left or a right press on the icon both bring the window; the rest does nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) _onTrayTap();
}

void TrayService::_onMenuItem(const QString& key, const QString& text) {
    if (key.isEmpty()) return;
    if (key == "show")
        _onTrayTap();
    else
        logInfo("UnhandledTray: " + key.toStdString() + " (" + text.toStdString() + ")");
}

void TrayService::_onTrayTap() {
    if (_tap) {
        _tap();
        return;
    }
    detach(moveWindowToCurrentCursorPosition());
}

}  // namespace nvx
