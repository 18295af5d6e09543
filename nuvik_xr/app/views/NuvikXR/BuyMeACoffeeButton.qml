import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// A raised button of the donation colour with a coffee cup and the label.
Button {
    id: button
    property string label: "Buy me a Coffee"
    property string colorName: "yellow"
    // Run after each press, once the page was asked to open.
    signal afterPress()
    readonly property color backgroundColor: AppColors.buyMeACoffeeColors[colorName]
    implicitWidth: 200
    implicitHeight: 42
    width: Math.max(100, implicitWidth)
    height: Math.max(20, implicitHeight)
    Material.background: backgroundColor
    Material.elevation: 2
    contentItem: RowLayout {
        Item { Layout.fillWidth: true }
        Image { source: "qrc:/assets/coffee.png"; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
        Item { Layout.fillWidth: true }
        Label { text: button.label; font.bold: true; color: "black"; font.capitalization: Font.MixedCase }
        Item { Layout.fillWidth: true }
    }
    onClicked: {
        if (!Qt.openUrlExternally(AppLinks.donation))
            console.log("Error: could not open " + AppLinks.donation)
        afterPress()
    }
}
