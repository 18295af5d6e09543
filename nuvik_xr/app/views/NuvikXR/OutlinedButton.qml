import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A flat button with a thin light violet outline.
Button {
    flat: true
    Material.foreground: AppColors.lightViolet
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: 18
        color: parent.down ? "#337C3AED" : (parent.hovered ? "#1A7C3AED" : "transparent") // qmllint disable type
        border.color: AppColors.lightViolet
        border.width: 1
    }
}
