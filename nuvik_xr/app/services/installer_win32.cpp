#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace nvx {

// Opened through the shell, so that an installer that asks for administrator rights gets the
// system's consent prompt (a plain process start fails with "elevation required").
bool startInstaller(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace nvx
