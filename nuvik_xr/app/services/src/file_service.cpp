#include "services/file_service.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

#include "foundation/errors.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"

namespace nvx {

FileService::FileService(QString rendererName, FolderOpener opener)
    : rendererName_(std::move(rendererName)), opener_(std::move(opener)) {
    if (!opener_)
        opener_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

FileService& FileService::to() {
    return service<FileService>();
}

QCoro::Task<FileService*> FileService::init() {
    cachePath_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cachePath_.isEmpty()) throw AppException("No application cache folder");
    co_return this;
}

QString FileService::executablePath() const {
    if (executablePath_.isEmpty())
        executablePath_ = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return executablePath_;
}

QString FileService::arSpaceBinary() const {
#if defined(_WIN32)
    return executablePath() + "/binaries/" + rendererName_ + ".exe";
#else
    return executablePath() + "/binaries/" + rendererName_;
#endif
}

QString FileService::arSpaceAssetsPath() const {
    return QDir(cachePath_).filePath("assets");
}

QString FileService::getLinuxBundledFilePath(const QString& fileName) const {
    return executablePath() + "/lib/" + fileName;
}

QCoro::Task<> FileService::openFolder(const QString& path) {
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw AppException("Failed to create " + path.toStdString());
    if (!opener_(path)) UI::instance().presentError("Failed to open folder: " + path);
    co_return;
}

}  // namespace nvx
