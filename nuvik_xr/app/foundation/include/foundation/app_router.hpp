#pragma once
// The one screen stack. Services call it without a screen of their own; the root screen installs
// the stack, and while none is installed there is no context to go anywhere in.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "nuvik_native/async.hpp"

namespace nvx {

class AppRouter : public QObject {
    Q_OBJECT

  public:
    static AppRouter& instance();

    // The root screen installs its stack view; null when it ends.
    Q_INVOKABLE void attach(QObject* stack);
    QObject* context() const { return stack_.data(); }

    // Replaces the whole stack with the screen (a view of the app, "HomeView" for instance).
    void go(const QString& screen, bool withAnimation = true);
    void push(const QString& screen);

    // Replaces the whole stack with the update screen for the offered item; completes once that
    // screen has gone. While it is open a further request only logs.
    QCoro::Task<> blockForUpdate(QVariantMap item);
    bool updateViewOpen() const { return updateViewGone_.has_value(); }
    // The update screen reports its end.
    Q_INVOKABLE void updateViewClosed();

  signals:
    void goRequested(const QString& screen, bool withAnimation);
    void pushRequested(const QString& screen);
    void blockForUpdateRequested(const QVariantMap& item);

  private:
    QPointer<QObject> stack_;
    std::optional<nuvik_native::Async<void>> updateViewGone_;
};

}  // namespace nvx
