#pragma once
// The splash's checks, the home screen and dashboard, and the settings: the rules behind those
// screens, for QML. The splash model lives with its screen (a late answer finds it gone and does
// nothing); the home views are one object for the app's lifetime.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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
    static void store(QPointer<SplashModel> self, int SplashModel::*result, int value);

    int accessibility_ = Unknown;
    int screenRecording_ = Unknown;
    int driver_ = Unknown;
    int udev_ = Unknown;
    bool wasInactive_ = false;
};

class HomeViews : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool useVulkanBackendOnWindows READ useVulkanBackendOnWindows WRITE
                   setUseVulkanBackendOnWindows NOTIFY preferencesChanged)
    Q_PROPERTY(bool useLowPowerGpu READ useLowPowerGpu WRITE setUseLowPowerGpu NOTIFY preferencesChanged)
    Q_PROPERTY(bool shouldUseRemoteDevice READ shouldUseRemoteDevice WRITE setShouldUseRemoteDevice NOTIFY
                   preferencesChanged)

  public:
    static HomeViews& instance();

    bool useVulkanBackendOnWindows() const;
    void setUseVulkanBackendOnWindows(bool value);
    bool useLowPowerGpu() const;
    void setUseLowPowerGpu(bool value);
    bool shouldUseRemoteDevice() const;
    void setShouldUseRemoteDevice(bool value);

    // The listed device of this id becomes the selected one and the dashboard replaces the
    // stack; false when no such device is listed.
    Q_INVOKABLE bool connectDevice(const QString& id);
    // "Refresh" of the empty list; the red notice when it stays empty.
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void tryWithoutGlasses();
    // The remote device and its dialog; no dialog once `screen` is gone.
    Q_INVOKABLE void connectRemoteDevice(QObject* screen);
    // The background check of the opening home screen.
    Q_INVOKABLE void checkForUpdatesInBackground();
    // The dashboard's cards for a device of this kind ("Virtual", "Xreal", ...): {title,
    // description, screen, properties}, properties being what the pushed screen is made with
    // besides the device.
    Q_INVOKABLE QVariantList dashboardOptions(const QString& deviceKind) const;
    Q_INVOKABLE void disconnectDevice();

    // Settings entries.
    Q_INVOKABLE void chooseLanguage();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void checkUpdate();

    QCoro::Task<> refreshDevicesNow();
    QCoro::Task<> tryWithoutGlassesNow();
    QCoro::Task<> connectRemoteDeviceNow(QPointer<QObject> screen);

  signals:
    void preferencesChanged();
};

}  // namespace nvx
