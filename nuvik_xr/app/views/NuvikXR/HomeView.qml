import QtQuick.Controls

// Stand-in until this screen exists.
AppContainer {
    objectName: "HomeView"
    Label { text: "HomeView" }
}
