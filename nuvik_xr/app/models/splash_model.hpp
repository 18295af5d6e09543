#pragma once
// The splash's checks: the rules behind that screen, for QML. The model lives with its screen
// (a late answer finds it gone and does nothing).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace nvx {

class SplashModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int accessibility READ accessibility NOTIFY changed)
    Q_PROPERTY(int screenRecording READ screenRecording NOTIFY changed)
    Q_PROPERTY(int driver READ driver NOTIFY changed)
    Q_PROPERTY(int udev READ udev NOTIFY changed)
    // "checking" (a result not yet known), "blocked" (something missing) or "ready".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // One {title, description, action} per missing item, in the order they are shown.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)

  public:
    enum Result { Unknown = -1, Missing = 0, Present = 1 };

    explicit SplashModel(QObject* parent = nullptr);
    ~SplashModel() override;

    int accessibility() const { return accessibility_; }
    int screenRecording() const { return screenRecording_; }
    int driver() const { return driver_; }
    int udev() const { return udev_; }
    QString phase() const;
    QVariantList cards() const;

    // Each starts its work and returns; what they find shows through `changed`.
    Q_INVOKABLE void checkPermissions();
    // "Refresh": a check and, at once, the green notice.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void goToHome();
    // A card's action by its name.
    Q_INVOKABLE void runAction(const QString& action);
    Q_INVOKABLE void installDisplayDriver();
    Q_INVOKABLE void requestAccessibilityPermission();
    Q_INVOKABLE void requestScreenRecordingPermissionAction();
    Q_INVOKABLE void installLinuxUdevRules();
    // The app came back to the foreground.
    Q_INVOKABLE void appResumed();

    // The awaited forms, for tests.
    QCoro::Task<> checkPermissionsNow();
    QCoro::Task<> installDisplayDriverNow();
    QCoro::Task<> installLinuxUdevRulesNow();

    // The rules file shipped with the app: lib/ in the installation folder.
    static QString rulesFileBundledPath();
    // The commands a user runs as root to install the rules, each line ending in a line break.
    static QString manualRulesInstallCommand();
    static QCoro::Task<bool> hasPkexec();
    static QCoro::Task<bool> installRules();
    static QCoro::Task<bool> hasLinuxUdevInstalled();
    // Always true where there is no screen-recording permission to ask for.
    static QCoro::Task<bool> haveMacScreenRecordingPermission();

  signals:
    void changed();

  private:
    void showManualDialog();
    // One card action's answer, when its screen is still there.
    static void store(const QPointer<SplashModel>& self, int SplashModel::*result, int value);

    int accessibility_ = Unknown;
    int screenRecording_ = Unknown;
    int driver_ = Unknown;
    int udev_ = Unknown;
    bool wasInactive_ = false;
};

}  // namespace nvx
