#include "app/widgets/notebook/ZivNotebook.h"

namespace kx::widgets {

void TZivNotebook::tabCalcTabInfo() {}
void TZivNotebook::tabAdjustPageSize() {}
fw::Rect TZivNotebook::tabGetTabRect(int) const {
    return {};
}
void TZivNotebook::InvalidateTab(int) {}
int TZivNotebook::TabsInRow(int) const {
    return 0;
}
void TZivNotebook::SetBounds(int left, int top, int width, int height) {
    TZivCustomControlEx::SetBounds(left, top, width, height);
}
void TZivNotebook::Paint() {}
void TZivNotebook::tabPaintTopTabs(fw::Canvas&) {}
void TZivNotebook::tabPaintBottomTabs(fw::Canvas&) {}
void TZivNotebook::tabPaintLeftTabs(fw::Canvas&) {}
void TZivNotebook::tabPaintRightTabs(fw::Canvas&) {}
void TZivNotebook::tabDrawFocusRect(fw::Canvas&, int) {}

} // namespace kx::widgets
