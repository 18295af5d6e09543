#pragma once
// The home screen and dashboard, and the settings: the rules behind those screens, for QML. The
// home views are one object for the app's lifetime.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace nvx {

class HomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool useVulkanBackendOnWindows READ useVulkanBackendOnWindows WRITE
                   setUseVulkanBackendOnWindows NOTIFY preferencesChanged)
    Q_PROPERTY(bool useLowPowerGpu READ useLowPowerGpu WRITE setUseLowPowerGpu NOTIFY preferencesChanged)
    Q_PROPERTY(bool shouldUseRemoteDevice READ shouldUseRemoteDevice WRITE setShouldUseRemoteDevice NOTIFY
                   preferencesChanged)

  public:
    static HomeModel& instance();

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
