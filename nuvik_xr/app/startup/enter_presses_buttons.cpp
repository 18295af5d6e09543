#include "startup/enter_presses_buttons.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace nvx {

namespace {

// Turns each Enter on a focused, enabled button into Space, press and release alike; the release
// goes to the button that had the press, wherever the focus has gone since.
class EnterPressesButtons : public QObject {
  public:
    explicit EnterPressesButtons(QQuickWindow& window) : QObject(&window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!enter) return QObject::eventFilter(watched, event);
        QQuickItem* button = nullptr;
        if (event->type() == QEvent::KeyPress) {
            QQuickItem* focused = window_.activeFocusItem();
            if (focused && focused->inherits("QQuickAbstractButton") && focused->isEnabled())
                button = focused;
            if (!key->isAutoRepeat()) pressed_ = button;
        } else {
            button = pressed_;
            if (!key->isAutoRepeat()) pressed_ = nullptr;
        }
        if (!button) return QObject::eventFilter(watched, event);
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        key->isAutoRepeat(), static_cast<quint16>(key->count()));
        QCoreApplication::sendEvent(button, &space);
        return true;
    }

  private:
    QQuickWindow& window_;
    QPointer<QQuickItem> pressed_;
};

}  // namespace

void pressButtonsWithEnter(QQuickWindow& window) {
    window.installEventFilter(new EnterPressesButtons(window));
}

}  // namespace nvx
