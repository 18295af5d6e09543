import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The chooser of a layout the renderer saved: a tap opens the saved setups; a chosen one is
// shown with a button that clears it. `selectionAction` receives the pair or null.
RectangleCard {
    id: selector
    objectName: "displaySetupSelector"
    property var selectionAction: null
    property var selected: null
    padding: 12

    function selectSetup(pair) {
        selected = pair
        if (selectionAction) selectionAction(pair) // qmllint disable type
    }

    // The screen stack this part is shown in.
    function stackView() {
        for (let p = selector.parent; p; p = p.parent)
            if (p.push !== undefined && p.pop !== undefined && p.depth !== undefined) return p
        return null
    }

    function openSavedSetups() {
        const stack = stackView()
        if (!stack) return
        let page = null
        page = stack.push(Qt.resolvedUrl("SavedSetups.qml"), {
            selectionAction: function (pair) {
                selector.selectSetup(pair)
                if (stack.currentItem === page) stack.pop()
            }
        })
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        // The row without its trailing button, which has its own action. Only one of the two acts
        // at a time, and only that one takes the focus: the row while nothing is chosen.
        TapArea {
            id: row
            objectName: "setupRow"
            Layout.fillWidth: true
            focusBox: selector
            focusPolicy: selector.selected === null ? Qt.StrongFocus : Qt.NoFocus
            onClicked: if (selector.selected === null) selector.openSavedSetups()
            contentItem: RowLayout { // qmllint disable deferred-property-id
                spacing: 12
                Label { text: "\u{1F5C2}"; color: AppColors.lightViolet; font.pixelSize: 22 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "setupTitle"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: selector.selected === null ? "No display setup" : "Display Setup: " + selector.selected.name
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Label {
                        objectName: "setupSubtitle"
                        Layout.fillWidth: true
                        text: selector.selected === null ? "Select a saved display setup"
                                                         : "Desktops: " + selector.selected.count
                        color: AppColors.lightViolet
                    }
                }
            }
        }
        ToolButton {
            objectName: "setupTrailingButton"
            focusPolicy: selector.selected !== null ? Qt.StrongFocus : Qt.NoFocus
            text: selector.selected === null ? "\u203A" : "\u2716"
            font.pixelSize: 18
            Material.foreground: selector.selected === null ? AppColors.lightViolet : AppColors.dark.destructiveIcon // qmllint disable type
            onClicked: {
                if (selector.selected === null) return
                // The focus goes on with the row, which acts now.
                const reason = activeFocus ? focusReason : -1
                selector.selectSetup(null)
                if (reason !== -1) row.forceActiveFocus(reason)
            }
        }
    }
}
