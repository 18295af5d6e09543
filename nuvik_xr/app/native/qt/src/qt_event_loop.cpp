#include "nuvik_native/qt/qt_event_loop.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include "nuvik_native/ports.hpp"

namespace nuvik_native::qt {

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()) {
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(),
                         [this] { run_shutdown_hooks(); });
}

QtEventLoop::~QtEventLoop() {
    run_shutdown_hooks();
    // After this no library thread posts here any more; then the context may go.
    PortRegistry::instance().forget(this);
}

void QtEventLoop::post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

void QtEventLoop::on_shutdown(std::function<void()> hook) {
    hooks_.push_back(std::move(hook));
}

void QtEventLoop::run_shutdown_hooks() {
    if (shut_down_) return;
    shut_down_ = true;
    auto hooks = std::move(hooks_);
    for (auto& hook : hooks) hook();
}

}  // namespace nuvik_native::qt
