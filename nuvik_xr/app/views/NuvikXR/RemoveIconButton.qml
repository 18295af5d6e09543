import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An icon-only button that removes its row's item, drawn in the destructive red of the surface it
// sits on, large and bold enough that a thin symbol glyph still stands out from the surface.
ToolButton {
    readonly property var colors: Material.theme === Material.Light ? AppColors.light : AppColors.dark
    text: "\u{1F5D1}"
    font.pixelSize: 22
    font.bold: true
    Material.foreground: colors.destructiveIcon
}
