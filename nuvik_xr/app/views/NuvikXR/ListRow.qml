import QtQuick
import QtQuick.Controls

// A row of a list that acts when chosen (a monitor, a setting, an entry of a menu or a folder):
// the style's list row, which the keyboard would skip, taking the focus from Tab like a button.
ItemDelegate {
    focusPolicy: Qt.StrongFocus
}
