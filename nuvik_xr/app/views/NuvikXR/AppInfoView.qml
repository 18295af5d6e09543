import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// Shown once, after the first splash: where the setup instructions are, then on to home.
AppContainer {
    id: info
    objectName: "AppInfoView"
    readonly property bool alone: StackView.view === null || StackView.view.depth <= 1

    bottomControl: Component {
        RowLayout {
            spacing: 8
            SupportUsButton {}
            ContactUsButton {}
            CheckUpdateButton {}
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 48
        spacing: 16
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Check the docs for app setup instructions"
            color: "white"
            font.pixelSize: 18
        }
        AppControlDocsButton {
            objectName: "openDocsButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(info.width - 40, 400)
        }
        Button {
            objectName: "appInfoContinue"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(info.width - 40, 400)
            visible: info.alone
            highlighted: true
            Material.accent: AppColors.violet600
            text: "Continue"
            onClicked: info.StackView.view.replace(null, Qt.resolvedUrl("HomeView.qml"), {}, StackView.Transition)
        }
    }
}
