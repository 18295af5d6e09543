import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A symbol in a slot of one width, so that what follows it in a row starts at the same place
// whatever the symbol's own width: a glyph, or a line picture (`source`) drawn in `color`.
Item {
    id: slot
    property string glyph: ""
    property string source: ""
    property color color: AppColors.lightViolet
    property int size: 20
    implicitWidth: size + 8
    implicitHeight: size + 4
    Label {
        anchors.centerIn: parent
        visible: slot.source === ""
        text: slot.glyph
        color: slot.color
        font.pixelSize: slot.size
    }
    // Tinted by its colour: the pictures are single-colour line drawings.
    ColorImage {
        objectName: "iconPicture"
        anchors.centerIn: parent
        visible: slot.source !== ""
        source: slot.source
        color: slot.color
        sourceSize.width: slot.size
        sourceSize.height: slot.size
    }
}
