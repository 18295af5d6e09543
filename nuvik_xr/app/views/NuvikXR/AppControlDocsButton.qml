OutlinedButton {
    text: "Open Docs"
    onClicked: Qt.openUrlExternally(appLinks.docs)
}
