import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's dropdown field: a filled box with a thin outline (doubled while focused or open), in
// the colours of the surface it sits on. Its menu is the app's own dark menu on every surface, so
// its entries, the current one marked by its colour, take the dark set's colours wherever the box
// is.
ComboBox {
    id: box
    readonly property var colors: Material.theme === Material.Light ? AppColors.light : AppColors.dark
    Material.accent: colors.accent
    Material.foreground: colors.text
    delegate: MenuItem {
        id: entry
        required property var model
        required property int index
        width: entry.ListView.view.width
        text: box.textRole ? (Array.isArray(box.model) ? entry.model.modelData[box.textRole] // qmllint disable unqualified
                                                       : entry.model[box.textRole])
                           : entry.model.modelData
        Material.foreground: box.currentIndex === entry.index ? AppColors.dark.currentEntry : AppColors.dark.text // qmllint disable unqualified
        highlighted: box.highlightedIndex === entry.index // qmllint disable unqualified
        hoverEnabled: box.hoverEnabled // qmllint disable unqualified
    }
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 44
        radius: 6
        color: box.colors.fill
        border.color: box.activeFocus || box.popup.visible ? box.colors.outlineFocused : box.colors.outline
        border.width: box.activeFocus || box.popup.visible ? 2 : 1
    }
}
