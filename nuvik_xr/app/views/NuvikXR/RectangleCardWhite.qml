import QtQuick
import QtQuick.Layouts

// Content on a faintly white translucent surface with a thin light violet border.
Rectangle {
    id: card
    default property alias content: column.data
    property real padding: 24
    color: "#0FFFFFFF"
    radius: 16
    border.color: AppColors.violet30050
    border.width: 1
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 16
    }
}
