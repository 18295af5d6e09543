#include "services/tray_service.hpp"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "modules/window_utils.hpp"
#include "services/logger.hpp"

namespace nvx {

TrayService::TrayService() = default;
TrayService::~TrayService() = default;

QCoro::Task<TrayService*> TrayService::init() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logInfo("No system tray on this desktop: the app runs without a tray icon");
        co_return this;
    }
    _icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left or right press on the icon both bring the window; the rest does nothing.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) _onTrayTap();
    });
    showTray();  // not waited for
    co_return this;
}

QCoro::Task<> TrayService::showTray() {
    if (!_icon) co_return;
    _icon->setIcon(QIcon(":/assets/tray_icon.ico"));
    _menu = std::make_unique<QMenu>();
    QAction* show = _menu->addAction("Show");
    show->setObjectName("show");
    QObject::connect(show, &QAction::triggered, [this] { _onTrayTap(); });
    QObject::connect(_menu.get(), &QMenu::triggered, [](QAction* action) {
        if (action->objectName() != "show") logInfo("UnhandledTray: " + action->text().toStdString());
    });
    _icon->setContextMenu(_menu.get());
    _icon->show();
    co_return;
}

bool TrayService::hasIcon() const { return _icon && _icon->isVisible(); }

void TrayService::_onTrayTap() {
    [](QCoro::Task<> move) -> QCoro::Task<> {
        try {
            co_await std::move(move);
        } catch (const std::exception& error) {
            logError(error);
        }
    }(moveWindowToCurrentCursorPosition());
}

}  // namespace nvx
