import NuvikXR.Services

// "Check Update": a check the user asked for.
OutlinedButton {
    objectName: "checkUpdateButton"
    text: "Check Update"
    onClicked: InAppUpdateService.startCheck(false)
}
