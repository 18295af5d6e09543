#pragma once
// What the AR workspace screens reach: the quick-start layouts and their previews, the glasses'
// display, the mode, the action buttons and the launch button's rules. The services are looked
// up at each call, so the views work (and do nothing) where one is not registered.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/display_fixed_setup_type.hpp"
#include "nuvik_native/records.hpp"

namespace nvx {

// One rectangle of a layout's preview on a canvas of w x h.
struct PreviewRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PreviewRect&) const = default;
};
// The cells of the layout, rows going down and columns going right; the ultra-wide layout is one
// rectangle 2.33 times as wide as high, centred and clamped to the canvas. Nothing for a canvas
// that is not a finite positive size.
std::vector<PreviewRect> previewRects(DisplayFixedSetupType layout, double w, double h);

// "1920x1080 @ 60.0Hz": the rate with at least one fractional digit.
std::string monitorLine(std::int64_t width, std::int64_t height, double refreshRate);

// The one-time calibration hint's key for glasses of this vendor ("calibrate_null" without).
QString calibrateDialogKey(const std::optional<nuvik_native::ArDevice>& device);

class ArModel : public QObject {
    Q_OBJECT
    // Each as {name, displayName, rows, columns}, in declaration order.
    Q_PROPERTY(QVariantList layouts READ layouts CONSTANT)
    Q_PROPERTY(QString selectedLayout READ selectedLayout NOTIFY selectedLayoutChanged)
    Q_PROPERTY(bool canAddVirtualDisplays READ canAddVirtualDisplays CONSTANT)
    Q_PROPERTY(bool supportsPickedTargets READ supportsPickedTargets CONSTANT)

  public:
    static ArModel& instance();

    QVariantList layouts() const;
    // The stored layout's name; "single" when none, an unknown one or a damaged one is stored.
    QString selectedLayout() const;
    bool canAddVirtualDisplays() const;
    bool supportsPickedTargets() const;

    Q_INVOKABLE void selectLayout(const QString& name);
    // {x, y, width, height} maps.
    Q_INVOKABLE QVariantList previewRects(const QString& layout, double width, double height) const;
    Q_INVOKABLE QString monitorLine(qint64 width, qint64 height, double refreshRate) const;

    // The workspace opens for these glasses: their remembered display comes back, the usage
    // event is sent.
    Q_INVOKABLE void openWorkspace(const QVariant& device);
    // Leaving it ends a running renderer.
    Q_INVOKABLE void closeWorkspace();
    // The monitor of this id becomes the glasses' display, remembered for their model; -1 forgets.
    Q_INVOKABLE bool setSelectedDisplay(const QVariant& device, qint64 monitorId);
    Q_INVOKABLE void setAdvancedSetup(bool advanced);

    // The screens the workspace pushes.
    Q_INVOKABLE void openImmersive();
    Q_INVOKABLE void openSettings();

    Q_INVOKABLE void addMonitor();
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void enterArSpace();
    Q_INVOKABLE void startCalibration();

    // The launch button's press. Stops a starting or running renderer, or shows the calibration
    // hint and then emits `connectApproved` with the returned ticket; -1 when no launch follows.
    Q_INVOKABLE int connectTap();
    // The quick start with the layout of this name and the chosen desktop size.
    Q_INVOKABLE bool launchFixedSetup(const QString& layout, int width, int height);

    // Whether these glasses are the chosen ones (by id).
    Q_INVOKABLE bool isSelectedDevice(const QVariant& device) const;
    Q_INVOKABLE void logSelectedDeviceGone() const;
    // Back to the home screen; the selection is cleared after that frame.
    Q_INVOKABLE void disconnectDevice(const QVariant& device);

  signals:
    void selectedLayoutChanged();
    void connectApproved(int ticket);

  private:
    int nextTicket_ = 0;
};

}  // namespace nvx
