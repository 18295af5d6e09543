#include <QProcess>
#include <QString>

namespace nvx {

// Starts a verified installer as a program of its own.
bool startInstaller(const QString& path) { return QProcess::startDetached(path, {}); }

}  // namespace nvx
