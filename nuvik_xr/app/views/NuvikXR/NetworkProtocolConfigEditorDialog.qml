import QtQuick
import QtQuick.Controls

// Stand-in until the handlers' settings dialogs arrive: shows the title only.
Item {
    objectName: "networkProtocolConfigEditorDialog"
    property string title: ""
    property var config
    signal saved(var config)
    signal cancelled()
    implicitWidth: 320
    implicitHeight: 80
    Label { text: parent.title }
}
