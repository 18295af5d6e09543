import QtQuick
import NuvikXR.Services

// The preview of one quick-start layout: its cells, filled dark violet and outlined violet.
Canvas {
    id: canvas
    property string layout: "single"
    readonly property var rects: ArModel.previewRects(layout, width, height)
    onRectsChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.lineWidth = 2
        for (const r of rects) {
            ctx.fillStyle = AppColors.darkViolet
            ctx.fillRect(r.x, r.y, r.width, r.height)
            ctx.strokeStyle = AppColors.violet600
            ctx.strokeRect(r.x, r.y, r.width, r.height)
        }
    }
}
