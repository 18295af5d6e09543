import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel

// The environments' file and folder picker. It opens in the user's home folder; a file pick lists
// the folders and the files whose extension is the one asked for, in any letter case; a folder
// pick lists the folders and shows the glTF models of the folder it is in. A click on a folder
// enters it; "Open" takes the chosen file, "Select Folder" the folder shown.
LightDialog {
    id: picker
    objectName: "assetFilePicker"
    // "glb" or "zip" for a file; "" for a folder.
    property string extension: ""
    property url startFolder
    readonly property bool pickingFolder: extension === ""
    property url chosenFile
    // The folder shown, and the one above it ("" at the top).
    property url folder
    readonly property string parentFolder: {
        const path = folder.toString().replace(/^file:\/\//, "").replace(/\/+$/, "")
        if (path === "") return ""
        const cut = path.lastIndexOf("/")
        return "file://" + (cut <= 0 ? "/" : path.substring(0, cut))
    }
    signal picked(url location)
    signal cancelled()

    function ask(fileExtension) {
        extension = fileExtension
        chosenFile = ""
        folder = startFolder
        answered = false
        open()
    }
    function take(location) {
        answered = true
        close()
        picked(location)
    }
    property bool answered: false

    title: pickingFolder ? "Select a folder containing GLTF files" : "Select a ." + extension + " file"
    width: Math.min(parent ? parent.width - 48 : 560, 560)
    height: Math.min(parent ? parent.height - 48 : 560, 560)
    closePolicy: Popup.CloseOnEscape
    onClosed: if (!answered) cancelled()

    FolderListModel {
        id: entries
        folder: picker.folder
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
        caseSensitive: false
        sortCaseSensitive: false
        nameFilters: picker.pickingFolder ? ["*.gltf"] : ["*." + picker.extension]
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ToolButton {
                objectName: "pickerUp"
                text: "\u2191"
                font.pixelSize: 18
                enabled: picker.parentFolder !== ""
                Material.foreground: AppColors.violet600
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: "Parent folder"
                onClicked: { picker.chosenFile = ""; picker.folder = picker.parentFolder }
            }
            Label {
                objectName: "pickerFolder"
                Layout.fillWidth: true
                text: decodeURIComponent(picker.folder.toString().replace(/^file:\/\//, "")) // qmllint disable type
                elide: Text.ElideMiddle
                color: AppColors.darkViolet
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppColors.violet30050 }
        // One stop of Tab however long the folder: its current entry, and the arrow keys (which
        // the view takes from the entries) move the current entry and the focus with it.
        ListView {
            id: list
            objectName: "pickerEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: entries
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            // A folder entered from the keyboard: the focus goes on to its first entry once listed.
            property int enteredReason: -1
            // The entry that Tab stops at: the last one focused, the first one of a new folder.
            property int tabIndex: 0
            onCurrentIndexChanged: {
                const focused = list.Window.activeFocusItem
                if (currentItem && focused && focused !== currentItem && focused.parent === contentItem)
                    currentItem.forceActiveFocus(Qt.TabFocusReason)
            }
            // A new folder starts at its first entry.
            onCountChanged: {
                if (count === 0) return
                const fresh = currentIndex < 0 || currentIndex >= count
                if (fresh) currentIndex = 0
                if (enteredReason !== -1 && currentItem) currentItem.forceActiveFocus(enteredReason)
                enteredReason = -1
                // Once the focus has left the entry it was on.
                if (fresh) tabIndex = 0
            }
            delegate: ListRow {
                id: entry
                required property string fileName
                required property url fileUrl
                required property bool fileIsDir
                required property int index
                objectName: "pickerEntry_" + fileName
                width: ListView.view.width
                // Set once the focus has moved on from the entry before, which can then leave Tab.
                focusPolicy: index === list.tabIndex ? Qt.StrongFocus : Qt.ClickFocus // qmllint disable unqualified
                onActiveFocusChanged: {
                    if (!activeFocus) return
                    list.tabIndex = index // qmllint disable unqualified
                    list.currentIndex = index // qmllint disable unqualified
                }
                // In a folder pick the models are shown, not chosen.
                enabled: fileIsDir || !picker.pickingFolder // qmllint disable unqualified
                highlighted: !fileIsDir && picker.chosenFile.toString() === fileUrl.toString() // qmllint disable unqualified
                text: fileName
                contentItem: RowLayout {
                    spacing: 10
                    Label { text: entry.fileIsDir ? "\uD83D\uDCC1" : "\uD83D\uDCC4"; font.pixelSize: 16 }
                    Label {
                        Layout.fillWidth: true
                        text: entry.fileName
                        elide: Text.ElideRight
                        color: entry.highlighted ? AppColors.violet600 : AppColors.darkViolet
                        font.bold: entry.highlighted
                    }
                }
                onClicked: {
                    if (fileIsDir) {
                        picker.chosenFile = "" // qmllint disable unqualified
                        list.enteredReason = activeFocus ? focusReason : -1 // qmllint disable unqualified
                        list.currentIndex = -1 // qmllint disable unqualified
                        picker.folder = fileUrl
                    } else {
                        picker.chosenFile = fileUrl
                    }
                }
                onDoubleClicked: if (!fileIsDir) picker.take(fileUrl) // qmllint disable unqualified
            }
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "pickerCancel"
            flat: true
            text: "Cancel"
            Material.foreground: AppColors.violet600
            Layout.bottomMargin: 8
            onClicked: picker.close()
        }
        Button {
            objectName: "pickerOpen"
            text: picker.pickingFolder ? "Select Folder" : "Open"
            enabled: picker.pickingFolder || picker.chosenFile.toString() !== "" // qmllint disable type
            Material.background: AppColors.violet600
            Material.foreground: "white"
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            onClicked: picker.take(picker.pickingFolder ? picker.folder : picker.chosenFile)
        }
    }
}
