import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A form dropdown over a list of items; picking an entry runs `picked` with that item.
AppComboBox {
    id: box
    property var items: []
    property var selected: null
    property var labelOf: function (item) { return String(item) }
    signal picked(var item)
    model: items.map(item => labelOf(item))
    currentIndex: selected === null ? -1 : items.indexOf(selected)
    displayText: currentIndex < 0 ? "" : labelOf(items[currentIndex]) // qmllint disable type
    onActivated: (index) => picked(items[index])
}
