import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A labelled text field of the handler editors: icon before, suffix after, and under it the
// validator's message (which hides the help text) from the last "Save".
ColumnLayout {
    id: field
    property string label: ""
    // A glyph, or a line picture's address.
    property string icon: ""
    property string iconSource: ""
    property string hint: ""
    property string suffix: ""
    property string helpText: ""
    property string error: ""
    property alias text: input.text
    property int inputMethodHints: Qt.ImhNone
    Layout.fillWidth: true
    spacing: 2
    Label { text: field.label; color: AppColors.darkViolet; font.pixelSize: 13 }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        IconSlot {
            visible: field.icon !== "" || field.iconSource !== ""
            glyph: field.icon
            source: field.iconSource
            color: AppColors.violet600
            size: 18
        }
        AppTextField {
            id: input
            objectName: field.objectName + "Input"
            Layout.fillWidth: true
            placeholderText: field.hint
            inputMethodHints: field.inputMethodHints
            failed: field.error !== ""
        }
        Label { visible: field.suffix !== ""; text: field.suffix; color: AppColors.violet600 }
    }
    Label {
        objectName: field.objectName + "Message"
        visible: text !== ""
        text: field.error !== "" ? field.error : field.helpText
        color: field.error !== "" ? AppColors.red : AppColors.violet600
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
