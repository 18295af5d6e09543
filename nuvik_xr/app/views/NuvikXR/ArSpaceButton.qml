import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One action of the workspace: an outlined button with its icon before the label.
OutlinedButton {
    id: button
    property string label
    property string iconText
    property var tapAction: null
    text: label
    contentItem: RowLayout {
        spacing: 8
        Label {
            text: button.iconText
            color: AppColors.lightViolet
            font.pixelSize: 16
        }
        Label {
            text: button.label
            color: AppColors.lightViolet
            font.pixelSize: 14
            font.capitalization: Font.MixedCase
        }
    }
    onClicked: if (tapAction) tapAction() // qmllint disable type
}
