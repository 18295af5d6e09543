import QtQuick
import QtQuick.Controls
import NuvikXR.Services

// One dropdown of the offered sizes of a new display. It starts on the remembered choice (or
// 1920 x 1080) and tells the embedding screen about it after its first frame; every choice is
// remembered and reported through `picked`.
MyDropdown {
    id: picker
    objectName: "displayResolutionPicker"
    signal rowPicked(var row)
    property int chosenIndex: VirtualDisplayModel.rememberedResolutionIndex()

    items: VirtualDisplayModel.resolutions
    labelOf: function (row) { return row.text }
    currentIndex: chosenIndex
    displayText: chosenIndex < 0 ? "" : items[chosenIndex].text

    // The picker may be gone by then (its dialog closed at once).
    Component.onCompleted: Qt.callLater(function () { if (picker) picker.rowPicked(picker.items[picker.chosenIndex]) }) // qmllint disable type
    onActivated: (index) => {
        VirtualDisplayModel.rememberResolution(index)
        chosenIndex = index
        rowPicked(items[index])
    }
}
