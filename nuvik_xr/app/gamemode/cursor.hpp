#pragma once
// The desktop cursor as the mouse handler needs it: read where it is, put it somewhere. The
// system's one (Windows: GetCursorPos and absolute SendInput on the primary display; X11:
// XQueryPointer and XTest) and a recording fake for tests.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvx {

struct CursorPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CursorPoint&) const = default;
};

// "Windows error (<code>): <message>" on Windows; on X11 a text of the same kind.
class CursorError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CursorFacility {
  public:
    virtual ~CursorFacility() = default;
    // Whole screen pixels as reals. Throws CursorError.
    virtual CursorPoint getPosition() = 0;
    // Throws CursorError.
    virtual void moveTo(CursorPoint point) = 0;
};

// The platform's cursor; on X11 it opens its display connection on first use.
std::unique_ptr<CursorFacility> makeSystemCursor();

// Starts at `start`, records every move, and fails on demand.
class FakeCursor : public CursorFacility {
  public:
    explicit FakeCursor(CursorPoint start = {}) : position(start) {}
    CursorPoint getPosition() override {
        if (failReads) throw CursorError("cursor read failed");
        return position;
    }
    void moveTo(CursorPoint point) override {
        if (failMoves) throw CursorError("cursor move failed");
        moves.push_back(point);
        position = point;
    }

    CursorPoint position;
    std::vector<CursorPoint> moves;
    bool failReads = false;
    bool failMoves = false;
};

}  // namespace nvx
