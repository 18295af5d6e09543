#pragma once
// The root screen's logic: it installs the screen stack and, while the app may have virtual
// displays to clean up, takes the user's close requests itself.
#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

namespace nvx {

class MainApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool preventClose READ preventClose NOTIFY preventCloseChanged)

  public:
    static MainApp& instance();

    // Ends the app; quits the event loop unless tests set their own.
    std::function<void()> destroyWindow;

    // The root screen has started: close requests come to onWindowClose from now on.
    Q_INVOKABLE void started();
    Q_INVOKABLE void ended();
    bool preventClose() const { return preventClose_; }

    // A close request of the user (started, not waited for, by the view).
    Q_INVOKABLE void requestClose();
    QCoro::Task<> onWindowClose();
    // Ends the app as a close does, without asking (a stop signal, the session's end): the
    // renderer stopped through Exit, the preferences on the disk. A second call while the first
    // runs changes nothing.
    QCoro::Task<> endWithoutAsking();

  signals:
    void preventCloseChanged();

  private:
    void destroy();

    bool preventClose_ = false;
    bool closing_ = false;
    bool ending_ = false;
};

}  // namespace nvx
