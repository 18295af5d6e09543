#include "services/app_service.hpp"

#include <QCoreApplication>

namespace nvx {

QCoro::Task<AppService*> AppService::init() {
    appVersion_ = co_await loadAppVersion();
    co_return this;
}

QCoro::Task<QString> AppService::loadAppVersion() {
    // The package's version without a build number.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral(NV_APP_VERSION);
    co_return version.section('+', 0, 0);
}

}  // namespace nvx
