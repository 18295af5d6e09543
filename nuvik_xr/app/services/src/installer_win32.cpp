#include <windows.h>
#include <io.h>

#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

#include "services/update_service.hpp"

namespace nvx {

// Opened through the shell, so that an installer that asks for administrator rights gets the
// system's consent prompt (a plain process start fails with "elevation required").
bool startInstaller(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool moveInstallerInto(QFileDevice& download, const QString& path) {
    // The content on the disk before the name; the move is written through, name and all.
    if (!download.flush()) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(download.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) return false;
    const QString from = QDir::toNativeSeparators(download.fileName());
    download.close();
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace nvx
