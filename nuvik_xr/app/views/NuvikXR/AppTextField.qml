import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's text field: a filled box with a thin outline that doubles while focused, its hint
// and text in the colours of the surface it sits on (light cards and dialogs or the dark page).
// `failed` draws the outline in the destructive colour (a field whose check failed).
TextField {
    id: field
    property bool failed: false
    readonly property var colors: Material.theme === Material.Light ? AppColors.light : AppColors.dark
    color: colors.text
    placeholderTextColor: colors.hint
    selectionColor: colors.accent
    selectedTextColor: Material.theme === Material.Light ? "white" : AppColors.darkViolet
    Material.accent: colors.accent
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 44
        radius: 6
        color: field.colors.fill
        border.color: field.failed ? field.colors.destructive
                                   : (field.activeFocus ? field.colors.outlineFocused : field.colors.outline)
        border.width: field.activeFocus ? 2 : 1
    }
}
