import NuvikXR.Services

OutlinedButton {
    text: "Open Docs"
    onClicked: Qt.openUrlExternally(AppLinks.docs)
}
