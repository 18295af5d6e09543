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
    // The donation button's palette, by colour name.
    readonly property var buyMeACoffeeColors: ({
        "yellow": "#FFDD00", "orange": "#FF5F5F", "violet": "#BD5FFF",
        "blue": "#5F7FFF", "green": "#40DCA5", "grey": "#9E9E9E"
    })
}
