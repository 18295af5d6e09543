import NuvikXR.Services

OutlinedButton {
    text: "Contact Us"
    onClicked: Qt.openUrlExternally(AppLinks.website)
}
