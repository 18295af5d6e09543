import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The frame of every screen: title row, subtitle, the content and the bottom bar with the
// version, all on one translucent card on a scrollable page.
Item {
    id: frame
    default property alias content: body.data
    property Component leadingButton: null
    property Component actionButton: null
    property Component bottomControl: null
    property Component titleRow: null
    property string subtitle: ""
    // Shown in place of the subtitle line when given (a line that reacts to a tap, say).
    property Component subtitleRow: null
    readonly property bool canGoBack: StackView.view !== null && StackView.view.depth > 1

    // Closes the screen on top, this one: back to the one below it.
    function goBack() {
        if (canGoBack) StackView.view.pop()
    }

    ScrollView {
        id: scroller
        objectName: "frameScroller"
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroller.availableWidth
            RectangleCardWhite {
                objectName: "frameCard"
                Layout.fillWidth: true
                Layout.margins: 24
                Layout.minimumHeight: scroller.availableHeight - 48

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Loader {
                        sourceComponent: frame.leadingButton !== null ? frame.leadingButton
                                                                      : (frame.canGoBack ? backButton : null)
                        visible: item !== null
                    }
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: frame.titleRow !== null ? frame.titleRow : defaultTitle
                    }
                    Loader { sourceComponent: frame.actionButton; visible: item !== null }
                }
                Loader { sourceComponent: frame.subtitleRow; visible: item !== null }
                Label {
                    visible: frame.subtitleRow === null
                    text: frame.subtitle !== "" ? frame.subtitle : "Redefine Your Workspace"
                    color: AppColors.lightViolet
                    font.pixelSize: 16
                    opacity: 0.85
                }
                ColumnLayout {
                    id: body
                    objectName: "frameContent"
                    Layout.fillWidth: true
                    // A nested layout is no wider than its children allow unless told.
                    Layout.maximumWidth: Number.POSITIVE_INFINITY // qmllint disable type
                    spacing: 12
                }
                // The content keeps its own height at the top; what the window has to spare goes
                // here, above the bottom bar, instead of between the title and the content.
                Item { objectName: "frameSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 0 }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.violet30050 }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "versionLabel"
                        text: "NuvikXR" + " v" + AppService.appVersion
                        color: AppColors.lightViolet
                        opacity: 0.85
                    }
                    Item { Layout.fillWidth: true }
                    Loader { sourceComponent: frame.bottomControl; visible: item !== null }
                }
            }
        }
    }

    Component {
        id: backButton
        RoundButton {
            objectName: "backButton"
            flat: true
            text: "\u2190"
            font.pixelSize: 20
            Material.foreground: AppColors.lightViolet
            background: Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: "transparent"
                border.color: AppColors.lightViolet
                border.width: 1
            }
            onClicked: frame.goBack() // qmllint disable unqualified
        }
    }
    Component {
        id: defaultTitle
        RowLayout {
            spacing: 12
            Image { source: "qrc:/assets/tray_icon.ico"; sourceSize: Qt.size(36, 36) } // qmllint disable type
            Label {
                text: "NuvikXR"
                color: "white"
                font.pixelSize: 32
                font.bold: true
            }
            Item { Layout.fillWidth: true }
        }
    }
}
