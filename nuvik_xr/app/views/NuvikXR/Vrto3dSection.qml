import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// An expandable card with an icon and a bold title; open when built.
Rectangle {
    id: section
    default property alias content: body.data
    property string title: ""
    property string icon: ""
    property string subtitle: ""
    property bool expanded: true
    property Component trailing: null
    signal toggled(bool expanded)
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: AppColors.lightSurface
    border.color: AppColors.violet30050
    // A light card: the controls on it take the light style.
    Material.theme: Material.Light
    Material.foreground: AppColors.darkViolet
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            IconSlot { visible: section.icon !== ""; glyph: section.icon; color: AppColors.violet600 }
            ColumnLayout {
                spacing: 2
                Label {
                    objectName: "sectionTitle"
                    text: section.title
                    color: AppColors.darkViolet
                    font.bold: true
                    font.pixelSize: 16
                }
                Label {
                    objectName: "sectionSubtitle"
                    visible: section.subtitle !== ""
                    text: section.subtitle
                    color: AppColors.violet600
                    font.pixelSize: 12
                }
            }
            Item { Layout.fillWidth: true }
            Loader { sourceComponent: section.trailing; visible: item !== null }
            ToolButton {
                objectName: "expandButton"
                text: section.expanded ? "\u25B4" : "\u25BE"
                Material.foreground: AppColors.violet600
                onClicked: { section.expanded = !section.expanded; section.toggled(section.expanded) }
            }
        }
        ColumnLayout {
            id: body
            visible: section.expanded
            Layout.fillWidth: true
            spacing: 10
        }
    }
}
