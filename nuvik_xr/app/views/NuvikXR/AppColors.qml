pragma Singleton
import QtQuick

// The app's colours. #AARRGGBB where a colour is translucent.
QtObject {
    readonly property color violet30050: "#80C4B5FD"
    readonly property color violet70050: "#807C3AED"
    readonly property color violet600: "#7C3AED"
    readonly property color seed: "#7C3AED"
    readonly property color background: "#1E0B3E"
    readonly property color lightViolet: "#DDD6FE"
    readonly property color darkViolet: "#3B0764"
    readonly property color text: "#EDE9FE"
    readonly property color red: "#D32F2F"
    readonly property color green: "#2E7D32"
    readonly property color yellow: "#FBC02D"
    // The light cards and dialogs.
    readonly property color lightSurface: "#F5F3FF"
    // The donation button's palette, by colour name.
    readonly property var buyMeACoffeeColors: ({
        "yellow": "#FFDD00", "orange": "#FF5F5F", "violet": "#BD5FFF",
        "blue": "#5F7FFF", "green": "#40DCA5", "grey": "#9E9E9E"
    })

    // The shared controls' colours on the app's dark violet surfaces and on the light cards and
    // dialogs (those set Material.theme to Light). Hints and outlines keep a contrast of at
    // least 3:1 against their surface, so an empty field still shows its box and its hint; the
    // focus ring stands out from both by far more.
    readonly property QtObject dark: QtObject {
        readonly property color text: "#EDE9FE"
        readonly property color hint: "#B9ABE8"
        readonly property color fill: "#1FFFFFFF"
        readonly property color outline: "#A78BFA"
        readonly property color outlineFocused: "#DDD6FE"
        readonly property color accent: "#DDD6FE"
        readonly property color trackOff: "#806D5A9E"
        readonly property color trackOn: "#A78BFA"
        readonly property color thumbOff: "#C4B5FD"
        readonly property color thumbOn: "#F5F3FF"
        readonly property color destructive: "#E53935"
        readonly property color destructiveText: "#FFFFFF"
        readonly property color destructiveIcon: "#FF7A7A"
        readonly property color focus: "#FCD34D"
        // A menu's current entry: violet, to stand apart from the other entries' text.
        readonly property color currentEntry: "#A78BFA"
    }
    readonly property QtObject light: QtObject {
        readonly property color text: "#3B0764"
        readonly property color hint: "#6B5B95"
        readonly property color fill: "#FFFFFF"
        readonly property color outline: "#8B74C9"
        readonly property color outlineFocused: "#7C3AED"
        readonly property color accent: "#7C3AED"
        readonly property color trackOff: "#C9BFE6"
        readonly property color trackOn: "#A78BFA"
        readonly property color thumbOff: "#6B5B95"
        readonly property color thumbOn: "#7C3AED"
        readonly property color destructive: "#C62828"
        readonly property color destructiveText: "#FFFFFF"
        readonly property color destructiveIcon: "#C62828"
        readonly property color focus: "#6D28D9"
    }
}
