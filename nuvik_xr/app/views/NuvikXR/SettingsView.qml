import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The user's switches for how the renderer starts and whether the remote device is offered,
// and the links around the app. A plain page, not the app frame.
Page {
    id: settings
    objectName: "SettingsView"
    background: Item {}

    header: ToolBar {
        Material.background: "transparent"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "settingsBack"
                text: "\u2190"
                font.pixelSize: 20
                onClicked: settings.StackView.view.pop()
            }
            Label { text: "Settings"; color: "white"; font.pixelSize: 22; font.bold: true; Layout.fillWidth: true }
        }
    }

    component SectionTitle: Label {
        color: AppColors.lightViolet
        font.pixelSize: 14
        font.bold: true
        topPadding: 16
        leftPadding: 16
    }
    component Entry: ListRow {
        property string value: ""
        Layout.fillWidth: true
        contentItem: RowLayout {
            Label { text: parent.parent.text; color: "white"; Layout.fillWidth: true } // qmllint disable type
            Label { text: parent.parent.value; color: AppColors.lightViolet; visible: text !== "" } // qmllint disable type
            Label { text: "\u203A"; color: AppColors.lightViolet; font.pixelSize: 20 }
        }
    }
    component SwitchEntry: SwitchDelegate {
        id: entry
        focusPolicy: Qt.StrongFocus
        property string description: ""
        Layout.fillWidth: true
        indicator: AppSwitchIndicator {
            control: entry
            x: entry.width - width - entry.rightPadding
            y: entry.topPadding + (entry.availableHeight - height) / 2
        }
        contentItem: ColumnLayout {
            spacing: 2
            Label { text: parent.parent.text; color: "white"; rightPadding: 56 } // qmllint disable type
            Label {
                text: parent.parent.description // qmllint disable type
                color: AppColors.lightViolet
                font.pixelSize: 12
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.rightMargin: 56
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            id: entries
            width: scroller.availableWidth
            spacing: 0
            Keys.onPressed: (event) => ArrowKeys.inList(event, entries)

            SectionTitle { text: "Common" }
            Entry { objectName: "languageEntry"; text: "Language"; value: "English"; onClicked: HomeModel.chooseLanguage() }
            Entry { objectName: "logsEntry"; text: "Logs"; onClicked: HomeModel.openLogs() }

            SectionTitle { text: "App Info" }
            Entry { objectName: "instructionsEntry"; text: "App Instructions"; onClicked: Qt.openUrlExternally(AppLinks.docs) }
            Entry { objectName: "featuresEntry"; text: "Features"; onClicked: Qt.openUrlExternally(AppLinks.features || "") }
            Entry { objectName: "contactEntry"; text: "Contact Us"; onClicked: Qt.openUrlExternally(AppLinks.website) }
            Entry { objectName: "supportEntry"; text: "Support Us"; onClicked: Qt.openUrlExternally(AppLinks.donation) }
            Entry { objectName: "checkUpdateEntry"; text: "Check Update"; onClicked: HomeModel.checkUpdate() }

            SectionTitle { text: "Advanced" }
            SwitchEntry {
                objectName: "vulkanSwitch"
                text: "Use Vulkan Backend"
                description: "Force use Vulkan backend for ArSpace rendering, disable if ArSpace does not launch properly"
                checked: HomeModel.useVulkanBackendOnWindows
                onToggled: HomeModel.useVulkanBackendOnWindows = checked
            }
            SwitchEntry {
                objectName: "lowPowerGpuSwitch"
                text: "Use Low Power GPU for ArSpace"
                description: "If enabled and you have multiple GPUs, then gpu with low power will be used for ArSpace rendering"
                checked: HomeModel.useLowPowerGpu
                onToggled: HomeModel.useLowPowerGpu = checked
            }
            SwitchEntry {
                objectName: "remoteDeviceSwitch"
                text: "Use Remote Device"
                description: "Use a remote device to connect to the app"
                checked: HomeModel.shouldUseRemoteDevice
                onToggled: HomeModel.shouldUseRemoteDevice = checked
            }
        }
    }
}
