import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The coloured message bar at the bottom of the window; notices are shown one after another.
Item {
    id: area
    property int shownMs: 4000
    property var queue: []
    property var current: null
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: bar.visible ? bar.height + 32 : 0

    function show(id, kind, text) {
        queue.push({ id: id, kind: kind, text: text })
        if (current === null) next()
    }
    function next() {
        current = queue.length > 0 ? queue.shift() : null
        if (current !== null) timer.restart()
    }
    function closeCurrent() {
        if (current === null) return
        const id = current.id
        timer.stop()
        current = null
        UI.noticeClosed(id)
        next()
    }

    Connections {
        target: UI
        function onNoticeShown(id, kind, text) { area.show(id, kind, text) }
    }
    Timer { id: timer; interval: area.shownMs; onTriggered: area.closeCurrent() }

    Rectangle {
        id: bar
        objectName: "noticeBar"
        visible: area.current !== null
        readonly property string kind: area.current ? area.current.kind : ""
        readonly property color foreground: kind === "warning" ? "black" : "white"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: row.implicitHeight + 24
        radius: 6
        color: kind === "success" ? AppColors.green : (kind === "warning" ? AppColors.yellow : AppColors.red)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Label {
                text: bar.kind === "success" ? "\u2714" : "\u26A0"
                color: bar.foreground
                font.pixelSize: 18
            }
            Label {
                objectName: "noticeText"
                Layout.fillWidth: true
                text: area.current ? area.current.text : ""
                color: bar.foreground
                wrapMode: Text.Wrap
            }
        }
        MouseArea { anchors.fill: parent; onClicked: area.closeCurrent() }
    }
}
