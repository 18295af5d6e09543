import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's switch, in the colours of the surface it sits on.
Switch {
    id: control
    indicator: AppSwitchIndicator {
        control: control
        x: control.text ? (control.mirrored ? control.leftPadding : control.width - width - control.rightPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
    }
}
