#pragma once
// The app's places on disk: the renderer program, the cache folder with the immersive
// environments, the program's own folder; opens folders in the file manager.
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

namespace nvx {

class FileService {
  public:
    using FolderOpener = std::function<bool(const QString&)>;

    explicit FileService(QString rendererName = "skydeck", FolderOpener opener = {});
    static FileService& to();

    QCoro::Task<FileService*> init();
    // The renderer beside the app, under binaries/ (resolved against the installation folder,
    // never the working directory).
    QString arSpaceBinary() const;
    QString arSpaceAssetsPath() const;
    QString executablePath() const;
    QString getLinuxBundledFilePath(const QString& fileName) const;
    // Creates the folder when missing and opens it; a refusal shows the red notice.
    QCoro::Task<> openFolder(const QString& path);

  private:
    QString cachePath_;
    mutable QString executablePath_;
    QString rendererName_;
    FolderOpener opener_;
};

}  // namespace nvx
