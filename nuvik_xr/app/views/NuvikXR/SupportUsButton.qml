OutlinedButton {
    text: "Support Us"
    onClicked: Qt.openUrlExternally(appLinks.donation)
}
