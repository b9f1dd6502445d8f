#include "framework/RadioGroup.h"

#include "framework/Canvas.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/RadioButton.h"
#include "framework/Text.h"

#include <algorithm>

namespace kx::fw {

namespace {

// A round button's caption starts 4 pixels right of it. The items start 8 pixels in from the left edge, below
// the caption line.
constexpr int kCaptionGap = 4;
constexpr int kItemsLeft = 8;

} // namespace

RadioGroup::RadioGroup(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks));
    SetBounds(0, 0, 185, 105);
    SetTabStop(true);
    items_.OnChange = [this](Object* sender) { ItemsChanged(sender); };
}

RadioGroup::~RadioGroup() {
    items_.OnChange = nullptr;
}

void RadioGroup::ItemsChanged(Object* /*sender*/) {
    if (itemIndex_ >= items_.Count()) {
        itemIndex_ = -1;
    }
    Invalidate();
}

void RadioGroup::SetItemIndex(int index) {
    if (index < -1 || index >= items_.Count()) {
        index = -1;
    }
    if (index != itemIndex_) {
        itemIndex_ = index;
        Invalidate();
    }
}

void RadioGroup::SetColumns(int columns) {
    columns = std::clamp(columns, 1, 16);
    if (columns != columns_) {
        columns_ = columns;
        Invalidate();
    }
}

int RadioGroup::CaptionHeight() {
    Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    return canvas.TextHeight("Wg");
}

Rect RadioGroup::ButtonRect(int index) {
    const int count = items_.Count();
    if (index < 0 || index >= count) {
        return {0, 0, 0, 0};
    }
    // The items fill the space below the caption line column by column, each column holding as many as
    // needed to share them out, each row of equal height.
    const int perColumn = (count + columns_ - 1) / columns_;
    const int columnWidth = std::max(0, Width() - 10) / columns_;
    const int textHeight = CaptionHeight();
    const int space = std::max(0, Height() - textHeight - 5);
    const int rowHeight = space / perColumn;
    const int top = textHeight + 1 + (space % perColumn) / 2;
    const int left = kItemsLeft + (index / perColumn) * columnWidth;
    const int y = top + (index % perColumn) * rowHeight;
    return {left, y, left + columnWidth, y + rowHeight};
}

int RadioGroup::ItemAt(int x, int y) {
    for (int i = 0; i < items_.Count(); ++i) {
        if (ButtonRect(i).Contains({x, y})) {
            return i;
        }
    }
    return -1;
}

void RadioGroup::Choose(int index) {
    if (index == itemIndex_ || index < 0 || index >= items_.Count()) {
        return;
    }
    itemIndex_ = index;
    Invalidate();
    Click();
}

void RadioGroup::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        if (!Focused() && CanFocus()) {
            SetFocus();
        }
        Choose(ItemAt(x, y));
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void RadioGroup::KeyDown(uint16_t& key, ShiftState shift) {
    const int count = items_.Count();
    // A disabled group takes no keys, also ones sent to its window directly.
    if (count > 0 && Enabled()) {
        // The choice moves on to the next or previous item, round from the last to the first and back.
        switch (key) {
        case VK_DOWN:
        case VK_RIGHT:
            Choose(itemIndex_ < 0 ? 0 : (itemIndex_ + 1) % count);
            key = 0;
            break;
        case VK_UP:
        case VK_LEFT:
            Choose(itemIndex_ < 0 ? count - 1 : (itemIndex_ + count - 1) % count);
            key = 0;
            break;
        case VK_SPACE:
            // Space chooses the item the focus rectangle is on: the first one while none is chosen.
            Choose(std::max(itemIndex_, 0));
            break;
        default:
            break;
        }
    }
    CustomControl::KeyDown(key, shift);
}

void RadioGroup::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE:
        message.Result = DLGC_WANTARROWS;
        return;
    case CM_DIALOGCHAR:
        // The "&"-marked character of an item's caption chooses that item.
        if (CanFocus()) {
            for (int i = 0; i < items_.Count(); ++i) {
                if (IsAccel(static_cast<char>(message.WParam), items_.Strings(i))) {
                    SetFocus();
                    Choose(i);
                    message.Result = 1;
                    return;
                }
            }
        }
        break;
    default:
        break;
    }
    CustomControl::WndProc(message);
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) {
        Invalidate();
    }
}

void RadioGroup::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);
    canvas.SetFont(GetFont());
    const int textHeight = CaptionHeight();

    // The frame: an etched rectangle (a shadow line with a highlight line inside it) whose top runs through
    // the middle of the caption.
    const int frameTop = textHeight / 2;
    canvas.GetBrush().SetColor(clBtnHighlight);
    canvas.FrameRect({1, frameTop + 1, client.Right, client.Bottom});
    canvas.GetBrush().SetColor(clBtnShadow);
    canvas.FrameRect({0, frameTop, client.Right - 1, client.Bottom - 1});

    canvas.SetBkMode(TRANSPARENT);
    const Color textColor = Enabled() ? GetFont().GetColor() : clGrayText;
    if (!Caption().empty()) {
        // The caption sits in a gap of the top line, 8 pixels in.
        Rect at{0, 0, 0, 0};
        canvas.DrawText(Caption(), at, DT_SINGLELINE | DT_CALCRECT);
        at = {kItemsLeft, 0, kItemsLeft + at.Width(), at.Height()};
        canvas.GetBrush().SetColor(GetColor());
        canvas.FillRect(at);
        canvas.SetTextColor(textColor);
        canvas.DrawText(Caption(), at, DT_SINGLELINE);
    }

    for (int i = 0; i < items_.Count(); ++i) {
        const Rect item = ButtonRect(i);
        DrawRadioCircle(canvas, item.Left, item.Top + (item.Height() - kRadioCircleSize) / 2, i == itemIndex_,
                        Enabled(), false);
        Rect text{0, 0, 0, 0};
        const std::string& caption = items_.Strings(i);
        canvas.DrawText(caption.empty() ? std::string(" ") : caption, text, DT_SINGLELINE | DT_CALCRECT);
        const int textLeft = item.Left + kRadioCircleSize + kCaptionGap;
        const int textTop = item.Top + (item.Height() - text.Height()) / 2;
        text = {textLeft, textTop, std::min(item.Right, textLeft + text.Width()), textTop + text.Height()};
        canvas.SetTextColor(textColor);
        Rect at = text;
        canvas.DrawText(caption, at, DT_SINGLELINE);
        // The focus rectangle goes round the chosen item's caption (the first item's when none is chosen).
        if (Focused() && i == std::max(itemIndex_, 0)) {
            canvas.DrawFocusRect(text.Inflated(1, 1));
        }
    }
}

} // namespace kx::fw
