import NuvikXR.Services

OutlinedButton {
    text: "Support Us"
    onClicked: Qt.openUrlExternally(AppLinks.donation)
}
