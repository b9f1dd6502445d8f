#pragma once

// Framework-internal: the caret's side of a window's painting and destruction.
#include "framework/Messages.h"

#include <QPainter>
#include <QRect>

namespace kx::fw::qt {

class Peer;

// Inverts the caret over what Peer has just shown in Area (window coordinates), when the caret belongs to
// the peer's window and is drawn now.
void PaintCaret(Peer& peer, QPainter& painter, const QRect& area);
// The window is going: its caret goes with it.
void CaretWindowDestroyed(WindowHandle window);

} // namespace kx::fw::qt
