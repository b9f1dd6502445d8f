#pragma once

#include <algorithm>
#include <cstdint>

// Plain value types of the framework: points, rectangles, colours and the shift-state set. Rectangles
// follow the drawing convention the controls rely on: Right and Bottom lie just outside the rectangle.
namespace kx::fw {

struct Point {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    Point TopLeft() const { return {Left, Top}; }
    Point BottomRight() const { return {Right, Bottom}; }
    bool Contains(Point p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    Rect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    Rect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    // The common part; an empty rectangle (all zero) when there is none.
    Rect Intersect(const Rect& other) const {
        Rect r{std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
               std::min(Bottom, other.Bottom)};
        return r.IsEmpty() ? Rect{} : r;
    }
    // The smallest rectangle holding both; an empty operand is left out.
    Rect Union(const Rect& other) const {
        if (IsEmpty()) {
            return other;
        }
        if (other.IsEmpty()) {
            return *this;
        }
        return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
                std::max(Bottom, other.Bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// Number * numerator / denominator, rounded half away from zero; -1 for a zero denominator.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude =
        ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// A colour: 0x00BBGGRR for an RGB value; system colours have the top bit set and the colour index in the
// low byte (resolved by ColorToRGB).
using Color = int32_t;

constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<Color>(r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16));
}
constexpr uint8_t GetRValue(uint32_t rgb) {
    return static_cast<uint8_t>(rgb);
}
constexpr uint8_t GetGValue(uint32_t rgb) {
    return static_cast<uint8_t>(rgb >> 8);
}
constexpr uint8_t GetBValue(uint32_t rgb) {
    return static_cast<uint8_t>(rgb >> 16);
}

constexpr Color clSystemColor = static_cast<Color>(0x80000000u);
constexpr Color SystemColor(int index) {
    return static_cast<Color>(0x80000000u | static_cast<uint32_t>(index));
}

// System colour indexes (GetSysColor) of the classic scheme.
enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_COUNT = 29
};

constexpr Color clBlack = RGB(0, 0, 0);
constexpr Color clMaroon = RGB(0x80, 0, 0);
constexpr Color clGreen = RGB(0, 0x80, 0);
constexpr Color clOlive = RGB(0x80, 0x80, 0);
constexpr Color clNavy = RGB(0, 0, 0x80);
constexpr Color clPurple = RGB(0x80, 0, 0x80);
constexpr Color clTeal = RGB(0, 0x80, 0x80);
constexpr Color clGray = RGB(0x80, 0x80, 0x80);
constexpr Color clSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr Color clRed = RGB(0xFF, 0, 0);
constexpr Color clLime = RGB(0, 0xFF, 0);
constexpr Color clYellow = RGB(0xFF, 0xFF, 0);
constexpr Color clBlue = RGB(0, 0, 0xFF);
constexpr Color clFuchsia = RGB(0xFF, 0, 0xFF);
constexpr Color clAqua = RGB(0, 0xFF, 0xFF);
constexpr Color clWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr Color clNone = 0x1FFFFFFF;
constexpr Color clDefault = 0x20000000;

constexpr Color clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr Color clBackground = SystemColor(COLOR_BACKGROUND);
constexpr Color clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr Color clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr Color clMenu = SystemColor(COLOR_MENU);
constexpr Color clWindow = SystemColor(COLOR_WINDOW);
constexpr Color clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr Color clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr Color clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr Color clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr Color clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr Color clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr Color clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr Color clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr Color clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr Color clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr Color clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr Color clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr Color clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr Color clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr Color clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr Color cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr Color cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr Color clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr Color clInfoBk = SystemColor(COLOR_INFOBK);

// The shift-state set handed to key and mouse events.
using ShiftState = uint8_t;
enum ShiftStateBits : uint8_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40
};

enum class MouseButton { mbLeft, mbRight, mbMiddle };

// A control's own border: none, or a single line (drawn with a sunken 3-D edge by controls with the 3-D look).
enum class BorderStyle { bsNone, bsSingle };

} // namespace kx::fw
