import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A number field of the VR-to-3-D screen: the label above, the key's default as the hint. What
// is typed or pasted is cut to what the field admits (digits; or digits, one point, digits).
ColumnLayout {
    id: field
    property string label: ""
    property string hint: ""
    property bool real: true
    // The screen's Vrto3dConfigModel, whose rules cut the text.
    property var model: null
    // The text the state holds; the field follows it until the user types.
    property string value: ""
    signal edited(string text)
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 4
    Label { text: field.label; color: AppColors.darkViolet; font.pixelSize: 13 }
    AppTextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        placeholderText: field.hint
        text: field.value
        inputMethodHints: field.real ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly
        onTextEdited: {
            const kept = field.real ? field.model.filterReal(text) : field.model.filterInteger(text)
            field.edited(kept)
            // Back to following the state, which now holds the kept text.
            if (kept !== text) text = Qt.binding(() => field.value)
        }
    }
}
