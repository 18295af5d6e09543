#pragma once
// What the device and virtual-display services need of the renderer service: whether the
// renderer is connected, stopping it, and messages to it. `ArSpaceService` provides it; the tests
// of those services stand in for it.
#include <qcoro/qcorotask.h>

#include "nuvik_native/records.hpp"
#include "services/observable.hpp"

namespace nvx {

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

}  // namespace nvx
