#pragma once
// The custom setup of the AR workspace: the monitors the renderer may show with their capture
// settings, each change sent to the renderer at once, cloning and removing monitors, and the
// launch with the monitors as set here or with a layout the renderer saved.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "models/saved_setups_model.hpp"
#include "nuvik_native/native_lib.hpp"
#include "services/observable.hpp"

namespace nvx {

class ArSpaceControl;
class NativeService;
class VirtualDisplayService;

// "480p" … "Captured" and "30" … "120", in the order offered.
QString resolutionLabel(nuvik_native::Resolution resolution);
QString fpsLabel(nuvik_native::Fps fps);
std::optional<nuvik_native::Resolution> resolutionFromLabel(const QString& label);
std::optional<nuvik_native::Fps> fpsFromLabel(const QString& label);
// "1920x1080 @60.0Hz ( Rendering: 1080p @60Hz ) ✎"; a picked target has no rate of its own.
QString monitorSummary(const nuvik_native::RenderingWindow& window);

// What launching means in the custom setup; the renderer service's starts unless a test says.
struct AdvancedLaunch {
    std::function<QCoro::Task<>()> freeSetup;
    std::function<QCoro::Task<>(SavedSetup)> savedSetup;
};

// The services the custom setup reaches.
struct AdvancedSetupContext {
    NativeService* native = nullptr;
    ArSpaceControl* arSpace = nullptr;
    VirtualDisplayService* virtualDisplays = nullptr;
    AdvancedLaunch launch;
};

// One per shown custom setup (the views make it as "AdvancedSetupModel"), so that what it holds
// goes with the setup.
class AdvancedSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each window as `toVariant` gives it, plus its "summary", "resolutionLabel" and "fpsLabel".
    Q_PROPERTY(QVariantList monitors READ monitors NOTIFY monitorsChanged)
    Q_PROPERTY(QStringList resolutionLabels READ resolutionLabels CONSTANT)
    Q_PROPERTY(QStringList fpsLabels READ fpsLabels CONSTANT)

  public:
    // With the services of `contextSource`; without them it shows nothing and does nothing.
    explicit AdvancedSetupModel(QObject* parent = nullptr);
    AdvancedSetupModel(NativeService& native, ArSpaceControl& arSpace, VirtualDisplayService& virtualDisplays,
                       AdvancedLaunch launch, QObject* parent = nullptr);

    QVariantList monitors() const;
    QStringList resolutionLabels() const;
    QStringList fpsLabels() const;

    // --- for the views, by window id; false when the id names no shown window
    // `changes` holds any of "enabled" (bool), "resolution" and "fps" (labels); an unknown
    // label changes nothing.
    Q_INVOKABLE bool updateProperty(qint64 id, const QVariantMap& changes);
    Q_INVOKABLE bool copyMonitor(qint64 id);
    Q_INVOKABLE bool removeMonitor(qint64 id);
    Q_INVOKABLE void refreshAvailableMonitors();
    Q_INVOKABLE void addMonitor();
    Q_INVOKABLE void pickTarget();
    // The launch: with the monitors as set here when `setup` is null, else with the saved
    // layout ({name, windows} as the saved setups list gives it).
    Q_INVOKABLE void connectArSpace(const QVariant& setup);

    // --- the operations themselves
    // The window with the given fields replaced goes into the list, then to the renderer:
    // Activate when enabled, else Deactivate (also when the window is no longer listed).
    QCoro::Task<> updateProperty(nuvik_native::RenderingWindow window, std::optional<bool> enabled,
                                 std::optional<nuvik_native::Fps> fps,
                                 std::optional<nuvik_native::Resolution> resolution);
    // A new virtual display of the window's size and rate, named after it; failures are shown.
    QCoro::Task<> copyMonitor(nuvik_native::RenderingWindow window);
    QCoro::Task<> connectArSpace(std::optional<SavedSetup> setup);

    // Where the views' objects find their services: the registry's unless a test says.
    static std::function<std::optional<AdvancedSetupContext>()>& contextSource();

  signals:
    void monitorsChanged();

  private:
    void bind(const AdvancedSetupContext& context);
    const nuvik_native::RenderingWindow* shown(qint64 id) const;

    NativeService* native_ = nullptr;
    ArSpaceControl* arSpace_ = nullptr;
    VirtualDisplayService* virtualDisplays_ = nullptr;
    AdvancedLaunch launch_;
    // The list as the views last saw it: a change names a window from it even if it has gone.
    std::vector<nuvik_native::RenderingWindow> shown_;
    Subscription watch_;
};

// The monitor list as a meta type, and the views' types (declared in their classes).
void registerAdvancedSetupViews();

}  // namespace nvx
