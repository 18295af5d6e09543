#pragma once
// Services whose own work comes later; each does the least that start-up needs of it.
#include <QString>

#include <qcoro/qcorotask.h>

namespace nvx {

// The VR-to-3-D driver's configuration folder: not looked for yet.
class Vrto3dJsonManager {
public:
    QCoro::Task<> init();
};

}  // namespace nvx
