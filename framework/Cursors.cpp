/*
 * Keeps one shared record of the pointer's last window and place and of the cursor last chosen,
 * and turns cursor numbers into Qt shapes. Windows report the pointer through NoteCursorPos; the
 * two setters then apply their cursor to that window's peer. A numbered cursor and a loaded one
 * exclude each other, so choosing either resets the record of the other.
 */
#include "framework/Cursors.h"

#include "framework/qt/BitmapAccess.h"
#include "framework/qt/Peer.h"

#include <QCursor>
#include <QPixmap>

namespace kx::fw {

namespace {

struct CursorState {
    Cursor inUse = crDefault;
    CursorHandle loaded = 0;
    Point position;
    WindowHandle window = 0;
};

// The record is created on first use and shared by all the functions below.
CursorState& state() {
    static CursorState s;
    return s;
}

// Numbers without a case, crDefault and crArrow among them, give the arrow.
Qt::CursorShape shapeOf(Cursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

void SetCursorInUse(Cursor cursor) {
    state().inUse = cursor;
    state().loaded = 0;
    // Without a peer the choice is still recorded, but NoteCursorPos does not apply it later.
    if (qt::Peer* peer = qt::PeerOf(state().window)) {
        peer->setCursor(QCursor(shapeOf(cursor)));
    }
}

Cursor CursorInUse() {
    return state().inUse;
}

void SetLoadedCursorInUse(CursorHandle cursor) {
    const Bitmap* picture = CursorPicture(cursor);
    if (!picture) {
        SetCursorInUse(crDefault);
        return;
    }
    state().inUse = crDefault;
    state().loaded = cursor;
    if (qt::Peer* peer = qt::PeerOf(state().window)) {
        // The hot spot is the picture's centre.
        peer->setCursor(QCursor(QPixmap::fromImage(BitmapAccess::Image(*picture))));
    }
}

CursorHandle LoadedCursorInUse() {
    return state().loaded;
}

Point GetCursorPos() {
    return state().position;
}

WindowHandle CursorWindow() {
    return state().window;
}

void NoteCursorPos(WindowHandle window, Point screen) {
    state().window = window;
    state().position = screen;
}

void SetCursorPosForTests(Point screen) {
    state().position = screen;
}

} // namespace kx::fw
