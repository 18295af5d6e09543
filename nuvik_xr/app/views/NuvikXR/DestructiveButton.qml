import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A button whose action removes, stops or resets: filled in the destructive red of its surface.
Button {
    readonly property var colors: Material.theme === Material.Light ? AppColors.light : AppColors.dark
    Material.background: colors.destructive
    Material.foreground: colors.destructiveText
}
