import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One head-tracking output of game mode: its icon, title and settings line, an edit badge and
// the start/stop button. Both controls are always enabled.
RectangleCard {
    id: card
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property bool running: false
    property bool showInfo: false
    signal editClicked()
    signal actionClicked()
    signal infoClicked()

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        // A darker tint while the handler runs.
        Rectangle {
            objectName: "iconSquare"
            implicitWidth: 44
            implicitHeight: 44
            radius: 10
            color: card.running ? AppColors.darkViolet : AppColors.violet70050
            Label { anchors.centerIn: parent; text: card.icon; font.pixelSize: 22; color: "white" }
        }
        ColumnLayout {
            spacing: 2
            RowLayout {
                spacing: 6
                Label { objectName: "cardTitle"; text: card.title; color: "white"; font.pixelSize: 17; font.bold: true }
                ToolButton {
                    objectName: "infoButton"
                    visible: card.showInfo
                    text: "\u24D8"
                    font.pixelSize: 16
                    implicitWidth: 28
                    implicitHeight: 28
                    // The style's padding leaves the glyph less than its own width.
                    padding: 4
                    onClicked: card.infoClicked()
                }
            }
            Label { objectName: "cardSubtitle"; text: card.subtitle; color: AppColors.lightViolet; opacity: 0.85 }
        }
        Item { Layout.fillWidth: true }
        RoundButton {
            objectName: "editButton"
            text: "\u270E"
            font.pixelSize: 16
            Material.background: "#407C3AED"
            Material.foreground: "white"
            onClicked: card.editClicked()
        }
        // Stop is destructive, Start is not: one button whose look follows.
        DestructiveButton {
            objectName: "actionButton"
            text: card.running ? "\u25A0  Stop" : "\u25B6  Start"
            Material.background: card.running ? colors.destructive : AppColors.green // qmllint disable type
            onClicked: card.actionClicked()
        }
    }
}
