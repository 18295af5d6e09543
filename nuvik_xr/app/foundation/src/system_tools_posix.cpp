#include <QFile>

#include "foundation/system_tools.hpp"

namespace nvx {

// Installed means the same rules as ours: an older file of ours still needs the update.
bool platformUdevRulesInstalled(const QString& bundled) {
    QFile installed(kInstalledUdevRules);
    if (!installed.open(QIODevice::ReadOnly)) return false;
    QFile own(bundled);
    if (!own.open(QIODevice::ReadOnly)) return true;  // nothing to compare with
    return installed.readAll() == own.readAll();
}

}  // namespace nvx
