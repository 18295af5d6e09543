import QtQuick
import QtQuick.Controls

// What it shows (`contentItem`: a card's texts, a tile) acting as one button: a click, Space or
// Enter runs `clicked`, and Tab stops at it. Its focus ring goes round `focusBox` when given (the
// whole card it stands for), else round itself.
AbstractButton {
    property Item focusBox: null
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
}
