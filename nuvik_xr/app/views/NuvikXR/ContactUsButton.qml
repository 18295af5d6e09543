OutlinedButton {
    text: "Contact Us"
    onClicked: Qt.openUrlExternally(appLinks.website)
}
