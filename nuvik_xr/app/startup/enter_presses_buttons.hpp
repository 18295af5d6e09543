#pragma once
// Enter and the keypad's Enter press the focused button as Space does. Qt Quick's buttons (push,
// tool and round buttons, switches, list rows) answer Space alone; a person at the keyboard
// expects either key to work a button.
class QQuickWindow;

namespace nvx {

// For the whole window, popups included: one filter of its key events, owned by the window.
void pressButtonsWithEnter(QQuickWindow& window);

}  // namespace nvx
