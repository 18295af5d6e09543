import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's dropdown field: a filled box with a thin outline (doubled while focused or open), in
// the colours of the surface it sits on. Its menu is the app's own dark menu on every surface.
ComboBox {
    id: box
    readonly property var colors: Material.theme === Material.Light ? AppColors.light : AppColors.dark
    Material.accent: colors.accent
    Material.foreground: colors.text
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 44
        radius: 6
        color: box.colors.fill
        border.color: box.activeFocus || box.popup.visible ? box.colors.outlineFocused : box.colors.outline
        border.width: box.activeFocus || box.popup.visible ? 2 : 1
    }
}
