import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A link in a text: underlined, opened in the browser by a click, Space or Enter, and a stop of
// Tab like any button (a link inside a label's rich text is out of the keyboard's reach).
TapArea {
    id: link
    property string url: ""
    property color color: AppColors.lightViolet
    onClicked: Qt.openUrlExternally(url)
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    contentItem: Label {
        text: link.text
        color: link.color
        font.underline: true
    }
}
