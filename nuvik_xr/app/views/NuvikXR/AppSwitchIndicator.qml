import QtQuick
import QtQuick.Controls.Material

// The track and thumb of the app's switches; an off switch keeps a visible track on both kinds
// of surface.
Rectangle {
    id: track
    // The switch (or switch delegate) this indicator draws.
    property Item control: null
    readonly property bool on: control !== null && control.checked // qmllint disable type
    readonly property var colors: control !== null && control.Material.theme === Material.Light
                                       ? AppColors.light : AppColors.dark
    implicitWidth: 44
    implicitHeight: 24
    radius: height / 2
    color: on ? colors.trackOn : colors.trackOff
    border.color: on ? colors.trackOn : colors.outline
    border.width: 1
    opacity: control !== null && !control.enabled ? 0.5 : 1
    Rectangle {
        objectName: "switchThumb"
        width: track.height - 6
        height: width
        radius: width / 2
        y: 3
        x: track.on ? track.width - width - 3 : 3
        color: track.on ? track.colors.thumbOn : track.colors.thumbOff
        Behavior on x { NumberAnimation { duration: 120 } }
    }
}
