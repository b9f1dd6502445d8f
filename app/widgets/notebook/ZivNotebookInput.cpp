#include "app/widgets/notebook/ZivNotebook.h"

namespace kx::widgets {

void TZivNotebook::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    TZivCustomControlEx::MouseDown(button, shift, x, y);
}
void TZivNotebook::MouseMove(fw::ShiftState shift, int x, int y) {
    TZivCustomControlEx::MouseMove(shift, x, y);
}
void TZivNotebook::WMKeyDown(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::CMDialogChar(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMMouseActivate(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMSetFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMKillFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMGetDlgCode(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMNCHitTest(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::CMDesignHitTest(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::WMSetCursor(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}

} // namespace kx::widgets
