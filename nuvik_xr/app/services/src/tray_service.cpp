#include "services/tray_service.hpp"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/window_utils.hpp"

namespace nvx {

TrayService::TrayService(std::function<void()> tap) : tap_(std::move(tap)) {}
TrayService::~TrayService() = default;

QCoro::Task<TrayService*> TrayService::init() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logInfo("No system tray on this desktop: the app runs without a tray icon");
        co_return this;
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { onTrayEvent(reason); });
    showTray();  // not waited for
    co_return this;
}

QCoro::Task<> TrayService::showTray() {
    if (!icon_) co_return;
    icon_->setIcon(QIcon(":/assets/tray_icon.ico"));
    menu_ = std::make_unique<QMenu>();
    menu_->addAction("Show")->setObjectName("show");
    QObject::connect(menu_.get(), &QMenu::triggered,
                     [this](QAction* action) { onMenuItem(action->objectName(), action->text()); });
    icon_->setContextMenu(menu_.get());
    icon_->show();
    logDebug("Tray icon set");
    co_return;
}

bool TrayService::hasIcon() const {
    return icon_ && icon_->isVisible();
}

void TrayService::onTrayEvent(QSystemTrayIcon::ActivationReason reason) {
    // A left or a right press on the icon both bring the window; the rest does nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) onTrayTap();
}

void TrayService::onMenuItem(const QString& key, const QString& text) {
    if (key.isEmpty()) return;
    if (key == "show")
        onTrayTap();
    else
        logInfo("UnhandledTray: " + key.toStdString() + " (" + text.toStdString() + ")");
}

void TrayService::onTrayTap() {
    if (tap_) {
        tap_();
        return;
    }
    detach(moveWindowToCurrentCursorPosition());
}

}  // namespace nvx
