#pragma once
// What the device and virtual-display services need of the renderer service: whether the
// renderer is connected, stopping it, and messages to it. `ArSpaceServiceControl` gives it over
// the registered `ArSpaceService`; the tests of those services stand in for it.
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include "nuvik_native/records.hpp"
#include "services/observable.hpp"

namespace nvx {

class ArSpaceService;

class ArSpaceControl {
public:
    virtual ~ArSpaceControl() = default;

    // True while the renderer holds the socket link.
    virtual const Observable<bool>& arSpaceConnected() const = 0;
    // Ends the running renderer, if any.
    virtual void stopArSpaceProcessIfRunning() = 0;
    // Never raises: a failure is logged and the message dropped.
    virtual QCoro::Task<> sendMessageToArSpace(nuvik_native::ServerMessage message) = 0;
};

// The renderer service itself: its connected flag followed through its change signal.
class ArSpaceServiceControl final : public ArSpaceControl {
public:
    explicit ArSpaceServiceControl(ArSpaceService& service);
    ~ArSpaceServiceControl() override;
    ArSpaceServiceControl(const ArSpaceServiceControl&) = delete;
    ArSpaceServiceControl& operator=(const ArSpaceServiceControl&) = delete;

    const Observable<bool>& arSpaceConnected() const override { return _connected; }
    void stopArSpaceProcessIfRunning() override;
    QCoro::Task<> sendMessageToArSpace(nuvik_native::ServerMessage message) override;

private:
    ArSpaceService* _service;
    Observable<bool> _connected;
    QMetaObject::Connection _watch;
};

}  // namespace nvx
