import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The first screen. For now it only shows that the app is checking what it needs.
AppContainer {
    objectName: "SplashView"
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 48
        spacing: 24
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
            Material.accent: AppColors.lightViolet
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Checking permissions and drivers..."
            color: AppColors.lightViolet
        }
    }
}
