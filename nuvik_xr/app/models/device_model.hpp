#pragma once
// The device service as the views see it: its watched values as properties that announce their
// changes, records as plain maps, and its operations by id. It holds no state of its own.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

#include "nuvik_native/records.hpp"
#include "services/observable.hpp"

namespace nvx {

class NativeService;

// The records as the views read them, walked over their descriptions: each field under its name on
// the bridge, a nested record's fields beside the others, the enumerations by name.
// {id, name, friendlyName, x, y, width, height, scaleFactor, isDisplay, rotation, refreshRate,
//  isPrimary, isWindow, enabled, captureResolution, captureFps}: a display is no window.
QVariantMap toVariant(const nuvik_native::RenderingWindow& window);
// {id, name, brand, vendorId, productId, deviceType}, the kind by name ("Xreal"), and for a
// remote device its "address".
QVariantMap toVariant(const nuvik_native::ArDevice& device);

class DeviceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList arDevices READ arDevices NOTIFY arDevicesChanged)
    Q_PROPERTY(QVariant selectedDevice READ selectedDevice NOTIFY selectedDeviceChanged)
    Q_PROPERTY(QVariantList monitors READ monitors NOTIFY monitorsChanged)
    Q_PROPERTY(QVariant selectedDisplay READ selectedDisplay NOTIFY selectedDisplayChanged)
    Q_PROPERTY(QVariantList pickedTargets READ pickedTargets NOTIFY pickedTargetsChanged)
    Q_PROPERTY(QVariantList arSpaceRenderingWindows READ arSpaceRenderingWindows NOTIFY
                   arSpaceRenderingWindowsChanged)

  public:
    explicit DeviceModel(NativeService& native);

    QVariantList arDevices() const;
    // A map, or null when none.
    QVariant selectedDevice() const;
    QVariantList monitors() const;
    QVariant selectedDisplay() const;
    QVariantList pickedTargets() const;
    QVariantList arSpaceRenderingWindows() const;

    // The connected device of this id becomes the chosen one; false when there is none.
    Q_INVOKABLE bool selectDevice(const QString& id);
    // The monitor of this id becomes the chosen glasses' display and is remembered for their
    // model; -1 clears it. False without chosen glasses or with an unknown id.
    Q_INVOKABLE bool setSelectedDisplay(qint64 monitorId);
    // The display remembered for the chosen glasses.
    Q_INVOKABLE void loadSelectedDisplay();
    Q_INVOKABLE void disconnectDevice();
    Q_INVOKABLE void refreshArDevices();
    Q_INVOKABLE void refreshAvailableMonitors();
    Q_INVOKABLE void loadVirtualGlasses();
    Q_INVOKABLE void loadRemoteDevice(const QString& address);
    Q_INVOKABLE void pickTarget();
    // A monitor's virtual display, or a picked target, by id.
    Q_INVOKABLE bool removeRenderingWindow(qint64 id);
    // The capture settings of a monitor or picked target; names as in `toVariant`.
    Q_INVOKABLE bool setCaptureProperties(qint64 id, bool enabled, const QString& captureResolution,
                                          const QString& captureFps);
    // Runs the driver installer; `driversInstalled` reports how it went.
    Q_INVOKABLE void installDrivers();

  signals:
    void arDevicesChanged();
    void selectedDeviceChanged();
    void monitorsChanged();
    void selectedDisplayChanged();
    void pickedTargetsChanged();
    void arSpaceRenderingWindowsChanged();
    void driversInstalled(bool succeeded, const QString& error);

  private:
    const nuvik_native::RenderingWindow* findWindow(qint64 id) const;

    NativeService* native_;
    std::vector<Subscription> watches_;
};

}  // namespace nvx
