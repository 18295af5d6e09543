import QtQuick
import QtQuick.Layouts

// Content with a thin border in its border colour and rounded corners.
Rectangle {
    id: card
    default property alias content: column.data
    property color borderColor: AppColors.violet30050
    property real padding: 16
    color: "transparent"
    radius: 12
    border.color: borderColor
    border.width: 1
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 12
    }
}
