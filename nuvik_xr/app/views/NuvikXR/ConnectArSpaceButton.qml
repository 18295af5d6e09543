import QtQuick
import QtQuick.Controls

// Placeholder: the launch and stop button comes from the AR workspace screen.
TooltipWrapper {
    id: wrapper
    property var connectAction: null
    property var tooltipDoneAction: null
    key: "connect_ar_space_button"
    text: "After setting up, click on button to launch ArSpace"
    onDone: if (tooltipDoneAction) tooltipDoneAction()
    Button {
        objectName: "connectArSpaceButton"
        text: "Launch"
        onClicked: if (wrapper.connectAction) wrapper.connectAction()
    }
}
