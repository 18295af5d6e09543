#pragma once
// The app's state of the hardware around it: the companion library's objects, the connected
// glasses and the chosen pair, the current monitors and the glasses' display among them, the
// capture targets the user picked, and what the renderer may show. The monitor list follows the
// display list's change events, the glasses list the library's hot-plug stream; the glasses'
// fusion events are handed on unchanged. A connected renderer is stopped when the chosen glasses
// or their display go away.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"
#include "services/ar_space_control.hpp"
#include "services/observable.hpp"

class QObject;

namespace nvx {

class NativeService {
  public:
    NativeService();
    ~NativeService();
    NativeService(const NativeService&) = delete;
    NativeService& operator=(const NativeService&) = delete;

    // Listens to display changes, creates the library objects (each awaited, in a fixed order),
    // subscribes to the fusion events and the hot-plug stream, starts the first listings without
    // waiting and installs the two watches. A failing library call fails it.
    QCoro::Task<NativeService*> init(ArSpaceControl& arSpace);

    // --- the library objects, held from init to the end of the app
    const std::optional<nuvik_native::VirtualDisplay>& virtualDisplay() const { return virtualDisplay_; }
    const std::optional<nuvik_native::ArBridgeService>& arBridgeService() const { return arBridgeService_; }
    const std::optional<nuvik_native::VidraService>& vidraService() const { return vidraService_; }

    // --- observable state; the screens and the renderer service read and set these
    // The glasses connected now (plus the virtual or remote device once loaded); an ArDevice is
    // told apart by its id.
    Observable<std::vector<nuvik_native::ArDevice>> arDevices;
    // The glasses chosen on the home screen.
    Observable<std::optional<nuvik_native::ArDevice>> selectedDevice;
    // The monitor that is the glasses' display.
    Observable<std::optional<nuvik_native::RenderingWindow>> selectedDisplay;
    // The current monitors, with the user's capture properties.
    Observable<std::vector<nuvik_native::RenderingWindow>> monitors;
    // The capture targets picked through the system picker.
    Observable<std::vector<nuvik_native::RenderingWindow>> pickedTargets;
    // Every fusion event as the library delivers it.
    Broadcast<nuvik_native::FusionEvent> fusionEventStream;
    // What the renderer may show: the monitors other than the glasses' display, in order; kept
    // current whenever the monitors, the display or the picked targets change.
    const Observable<std::vector<nuvik_native::RenderingWindow>>& arSpaceRenderingWindows() const {
        return arSpaceRenderingWindows_;
    }

    // --- operations
    // Any display change (added, removed, changed): logs it and starts a refresh.
    void onScreenEvent(const std::string& name);
    // Takes the current monitors from the library, keeping the properties of the ones known.
    QCoro::Task<> refreshAvailableMonitors();
    QCoro::Task<std::vector<nuvik_native::ArDevice>> refreshArDevices();
    // Back to the home screen at once; the selection is cleared after the next frame.
    void disconnectDevice(const nuvik_native::ArDevice& device);
    // The display remembered for glasses of this model, when one is stored.
    void loadSelectedDisplayForGlasses(const nuvik_native::ArDevice& device);
    // Remembers the display for glasses of this model (none forgets it) and selects it.
    void setSelectedDisplayForGlasses(const nuvik_native::ArDevice& device,
                                      std::optional<nuvik_native::RenderingWindow> window);
    // Lets the user pick a window or screen to capture and shows it in the renderer.
    QCoro::Task<> pickTarget();
    // A monitor: its virtual display is removed; a picked target: it is let go. The renderer
    // drops its screen in both cases.
    QCoro::Task<> removeRenderingWindow(nuvik_native::RenderingWindow window);
    QCoro::Task<> removeAllPickedTargets();
    // Replaces the entry of the same id in the list of its kind.
    void updateRenderingWindow(const nuvik_native::RenderingWindow& window);
    // The index in the list of the window's kind, -1 when absent.
    int getRenderingWindowIndex(const nuvik_native::RenderingWindow& window) const;
    QCoro::Task<nuvik_native::ArDevice> loadVirtualGlasses();
    QCoro::Task<nuvik_native::ArDevice> loadRemoteDevice(std::string address);
    // Runs the virtual-display driver's installer with administrator rights; raises "Failed to
    // install drivers" when that fails.
    QCoro::Task<> runCommandAsAdmin();

    // The preference that remembers the display of glasses with this product id.
    static std::string selectedDisplayKey(std::uint16_t productId);

  private:
    void onHotPlug(const std::vector<nuvik_native::ArDevice>& devices);
    void recomputeArSpaceRenderingWindows();
    void effectSelectedDisplayIsAMonitor();
    void effectNoRendererWithoutGlasses();
    void listenToScreenEvents();

    ArSpaceControl* arSpace_ = nullptr;
    std::optional<nuvik_native::GlassesService> glassesService_;
    std::optional<nuvik_native::VirtualDisplay> virtualDisplay_;
    std::optional<nuvik_native::ArBridgeService> arBridgeService_;
    std::optional<nuvik_native::VidraService> vidraService_;
    Observable<std::vector<nuvik_native::RenderingWindow>> arSpaceRenderingWindows_;

    // Released before the values they feed.
    std::vector<Subscription> watches_;
    std::optional<nuvik_native::NativeStream<nuvik_native::FusionEvent>> fusionEvents_;
    std::optional<nuvik_native::NativeStream<std::vector<nuvik_native::ArDevice>>> hotPlug_;
    std::unique_ptr<QObject> screenEvents_;
};

}  // namespace nvx
