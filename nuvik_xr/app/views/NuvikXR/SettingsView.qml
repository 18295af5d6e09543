import QtQuick.Controls

// Stand-in until this screen exists.
AppContainer {
    objectName: "SettingsView"
    Label { text: "SettingsView" }
}
