#include "framework/ButtonFace.h"

namespace kx::fw {

Rect DrawButtonFace(Canvas& canvas, const Rect& client, int bevelWidth, ButtonStyle, bool, bool, bool) {
    canvas.GetBrush().SetColor(clBtnFace);
    canvas.FillRect(client);
    Rect face = client;
    face.Left += bevelWidth + 1;
    face.Top += bevelWidth + 1;
    face.Right -= bevelWidth + 1;
    face.Bottom -= bevelWidth + 1;
    return face;
}

} // namespace kx::fw
