#include "services/file_service.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

#include "modules/errors.hpp"
#include "modules/ui.hpp"
#include "services/service_registry.hpp"

namespace nvx {

FileService::FileService(QString rendererName, FolderOpener opener)
    : _rendererName(std::move(rendererName)), _opener(std::move(opener)) {
    if (!_opener) _opener = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

FileService& FileService::to() { return service<FileService>(); }

QCoro::Task<FileService*> FileService::init() {
    _cachePath = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (_cachePath.isEmpty()) throw AppException("No application cache folder");
    co_return this;
}

QString FileService::executablePath() const {
    if (_executablePath.isEmpty()) _executablePath = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return _executablePath;
}

QString FileService::arSpaceBinary() const {
#if defined(_WIN32)
    return executablePath() + "/binaries/" + _rendererName + ".exe";
#else
    return executablePath() + "/binaries/" + _rendererName;
#endif
}

QString FileService::arSpaceAssetsPath() const { return QDir(_cachePath).filePath("assets"); }

QString FileService::getLinuxBundledFilePath(const QString& fileName) const {
    return executablePath() + "/lib/" + fileName;
}

QCoro::Task<> FileService::openFolder(const QString& path) {
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) throw AppException("Failed to create " + path.toStdString());
    if (!_opener(path)) UI::instance().presentError("Failed to open folder: " + path);
    co_return;
}

}  // namespace nvx
