import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A key or key-type choice: "None" first, then the names by their display names. A name the
// file holds that is not offered is shown as it stands, and kept while left alone.
ColumnLayout {
    id: dropdown
    property string label: ""
    // [{value, text}], "None" (value "") first.
    property var options: []
    property string value: ""
    signal picked(string value)
    readonly property var _items: {
        if (value === "" || options.some(o => o.value === value)) return options
        return options.concat([{ value: value, text: value }])
    }
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 4
    Label { text: dropdown.label; color: AppColors.darkViolet; font.pixelSize: 13 }
    AppComboBox {
        id: box
        objectName: dropdown.objectName + "Box"
        Layout.fillWidth: true
        model: dropdown._items
        textRole: "text"
        valueRole: "value"
        currentIndex: Math.max(0, dropdown._items.findIndex(o => o.value === dropdown.value))
        onActivated: (index) => dropdown.picked(dropdown._items[index].value)
    }
}
