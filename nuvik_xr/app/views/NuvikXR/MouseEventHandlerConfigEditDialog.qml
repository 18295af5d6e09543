import QtQuick
import QtQuick.Controls

// Stand-in until the handlers' settings dialogs arrive: keeps the given settings.
Dialog {
    id: dialog
    objectName: "mouseEventHandlerConfigEditDialog"
    property var config
    signal saved(var config)
    modal: true
    title: "Mouse Handler Configuration"
    Label { text: "Mouse Handler Configuration" }
}
