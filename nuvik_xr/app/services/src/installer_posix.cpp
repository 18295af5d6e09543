#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <cstdio>

#include "services/update_service.hpp"

namespace nvx {

// Starts a verified installer as a program of its own.
bool startInstaller(const QString& path) {
    return QProcess::startDetached(path, {});
}

bool moveInstallerInto(QFileDevice& download, const QString& path) {
    // The content on the disk before the name, so that a power loss leaves the earlier installer
    // or the whole new one.
    if (!download.flush() || ::fsync(download.handle()) != 0) return false;
    const QString from = download.fileName();
    download.close();
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The rename reaches the disk with the folder; the installer is in place all the same when
    // the folder cannot be synced.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace nvx
