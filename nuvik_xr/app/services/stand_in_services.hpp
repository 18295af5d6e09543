#pragma once
// Services whose own work comes later; each does the least that start-up needs of it.
#include <QString>

#include <qcoro/qcorotask.h>

namespace nvx {

// Counts launches for the support prompt (plain store).
class UserFeedbackService {
public:
    QCoro::Task<> init();
    static UserFeedbackService& to();
};

// The update check: no feed yet; its status stays empty.
class InAppUpdateService {
public:
    QCoro::Task<> init();
    static InAppUpdateService& to();
    const QString& updateStatus() const { return _updateStatus; }

private:
    QString _updateStatus;
};

// Usage events: keeps the installation's user id (plain store); sends nothing yet.
class AnalyticsService {
public:
    QCoro::Task<> init();
    const QString& userId() const { return _userId; }
    bool initialised() const { return _initialised; }

private:
    QString _userId;
    bool _initialised = false;
};

// The VR-to-3-D driver's configuration folder: not looked for yet.
class Vrto3dJsonManager {
public:
    QCoro::Task<> init();
};

}  // namespace nvx
