import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import NuvikXR.Services

// The root screen: the one screen stack, the notice area and the overlays.
ApplicationWindow {
    id: window
    width: 1024
    height: 720
    minimumWidth: 680
    minimumHeight: 480
    visible: false
    title: "NuvikXR"
    color: AppColors.background
    Material.theme: Material.Dark
    Material.primary: AppColors.violet600
    Material.accent: AppColors.lightViolet
    Material.background: AppColors.background
    Material.foreground: AppColors.text
    // Texts are shown as they are given: the Material style would print buttons in capitals.
    font.capitalization: Font.MixedCase

    property var overlays: ({})

    // Called once start-up has shown the window.
    function startRoot() {
        AppRouter.attach(stack)
        MainApp.started()
        stack.replace(null, Qt.resolvedUrl("SplashView.qml"), {}, StackView.Immediate)
    }

    onClosing: (close) => {
        if (MainApp.preventClose) {
            close.accepted = false
            MainApp.requestClose()
        }
    }
    Component.onDestruction: { AppRouter.attach(null); MainApp.ended() }

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#2E1065" }
            GradientStop { position: 1.0; color: "#120626" }
        }
    }

    StackView {
        id: stack
        objectName: "appStack"
        anchors.fill: parent
    }

    NoticeArea { id: notices; z: 10 }
    FocusRing {
        target: window.activeFocusItem
        page: window.contentItem
        overlay: window.Overlay.overlay
    }

    Component { id: dialogComponent; KDialog {} }
    Component { id: donationDialogComponent; DonationDialog {} }
    Component {
        id: progressComponent
        Popup {
            id: progress
            objectName: "progressOverlay"
            modal: true
            // The keyboard too waits: the controls below take no key while it shows.
            focus: true
            readonly property FocusReturn focusReturn: FocusReturn {}
            onAboutToShow: focusReturn.remember(progress)
            onClosed: {
                focusReturn.giveBack()
                destroy()
            }
            closePolicy: Popup.NoAutoClose
            anchors.centerIn: parent
            background: Item {}
            Overlay.modal: Rectangle { color: "#99120626" }
            BusyIndicator { running: true; Material.accent: AppColors.lightViolet }
        }
    }

    Connections {
        target: AppRouter
        function onGoRequested(screen, withAnimation) {
            stack.replace(null, Qt.resolvedUrl(screen + ".qml"), {},
                          withAnimation ? StackView.Transition : StackView.Immediate)
        }
        function onPushRequested(screen) { stack.push(Qt.resolvedUrl(screen + ".qml")) }
        function onBlockForUpdateRequested(item) {
            stack.replace(null, Qt.resolvedUrl("UpdateView.qml"), { item: item }, StackView.Transition)
        }
    }
    Connections {
        target: UI
        function onDialogShown(id, title, message, cancelText, confirmText, destructive) {
            const dialog = dialogComponent.createObject(window.contentItem, {
                dialogId: id, title: title, message: message, cancelText: cancelText, confirmText: confirmText,
                destructive: destructive })
            window.overlays[id] = dialog
            dialog.open() // qmllint disable type
        }
        function onDonationDialogShown(id, title, message) {
            const dialog = donationDialogComponent.createObject(window.contentItem, {
                dialogId: id, title: title, message: message })
            window.overlays[id] = dialog
            dialog.open() // qmllint disable type
        }
        function onProgressShown(id) {
            const overlay = progressComponent.createObject(window.contentItem)
            window.overlays[id] = overlay
            overlay.open() // qmllint disable type
        }
        function onDialogCloseRequested(id) {
            const overlay = window.overlays[id]
            delete window.overlays[id]
            if (overlay) overlay.close()
        }
    }
}
