// Tab layout, page bounds and painting of the notebook.
//
// The layout (tabCalcTabInfo) measures every caption, gives each tab its width and row and, with
// TabAutoHeight, the tab height; tabAdjustPageSize puts the pages inside the strip of tabs; Paint fills the
// strip, draws the rows from the back row to the row of the active tab, draws the active tab again on top,
// raised, and stores where each tab went (hit testing and keyboard row changes read those rectangles).
//
// The look of the tabs is this control's own:
// - Font: the canvas takes a copy of the given font; side tabs take a copy turned by 90 degrees (left tabs,
//   reading upwards) or 270 degrees (right tabs, reading downwards). Text turned this way is drawn around
//   its starting point, so the top of its cell lies on the x where it starts and widths and heights are
//   those of the unturned text.
// - Caption measure: the caption as shown, without its "&" accelerator markers ("&&" shows one "&").
// - Row width: the sum of the tab widths of the row's counting pages.
// - A tab: its face in the page's TabColor over the whole extended rectangle except the first column (top
//   and bottom tabs) or first row (side tabs), which stays in the strip colour and parts the tab from its
//   neighbour; a HighlightColor edge on the outer side and on the leading side (left for top and bottom
//   tabs, top for side tabs); a ShadowColor edge on the trailing side (right, bottom). The caption is
//   centred along the tab, offset V from the tab's outer edge, with "&" accelerators underlined; with
//   ShadowedText it is first drawn in TextShadowColor one pixel right and down. A tab whose Enabled is False
//   shows its caption in clBtnShadow over a clBtnHighlight copy one pixel right and down (embossed). When
//   OnDrawTab answers, the handler has drawn the caption and the tab draws none.
// - The active tab also joins its page: the page's frame line under it takes the tab's face colour.
// - Edge line: a line in the strip colour from a tab's edge point towards the page, through the rows in
//   front of it; rows drawn later cover it where their tabs lie, so it shows as the gap between two tabs
//   and as the outline of a back-row tab where the rows in front are shorter.
// - The page's frame (drawn with the strip, around the area the pages take): HighlightColor on the left and
//   top, ShadowColor and cl3DDkShadow on the right and bottom. Where no page shows, its inside is filled
//   with the notebook's Color. The notebook does not erase its background, so every pixel of the client is
//   painted here.
#include "app/widgets/notebook/ZivNotebook.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Bitmap.h"

#include <algorithm>
#include <cstdlib>

namespace kx::widgets {

namespace {

constexpr uint16_t SHeightSample = 30282;
constexpr uint16_t SNoNotebookPages = 30333;
constexpr int HeightMargin = 4;
constexpr int WidthMargin = 12;
constexpr int MinTabWidth = 20;
constexpr int ActiveEnlargement = 2;
constexpr int LeftTabAngle = 90;
constexpr int RightTabAngle = 270;
constexpr int MinDepth = 20;

void fillSolid(fw::Canvas& canvas, const fw::Rect& r, fw::Color color) {
    if (!r.IsEmpty()) {
        canvas.GetBrush().SetColor(color);
        canvas.FillRect(r);
    }
}

// The one-pixel lines of a rectangle's sides.
fw::Rect leftLine(const fw::Rect& r) {
    return {r.Left, r.Top, r.Left + 1, r.Bottom};
}
fw::Rect rightLine(const fw::Rect& r) {
    return {r.Right - 1, r.Top, r.Right, r.Bottom};
}
fw::Rect topLine(const fw::Rect& r) {
    return {r.Left, r.Top, r.Right, r.Top + 1};
}
fw::Rect bottomLine(const fw::Rect& r) {
    return {r.Left, r.Bottom - 1, r.Right, r.Bottom};
}

} // namespace

// --- Layout ---

bool TZivNotebook::tabCounts(const TZivTabPage* page) const {
    return page && (page->PageVisible() || Designing());
}

fw::Canvas& TZivNotebook::tabMeasureCanvas() {
    return HandleAllocated() ? GetCanvas() : ScreenCanvas();
}

int TZivNotebook::tabTextWidth(fw::Canvas& canvas, const fw::Font& font, const std::string& caption) {
    canvas.SetFont(font);
    return canvas.TextWidth(fw::WithoutAccelMarks(caption));
}

int TZivNotebook::tabRowWidth(int row) const {
    int width = 0;
    for (int i = 0; i < GetPageCount(); ++i) {
        const TZivTabPage* page = GetPage(i);
        if (tabCounts(page) && page->tabRow_ == row) {
            width += page->tabWidth_;
        }
    }
    return width;
}

void TZivNotebook::tabCalcTabInfo() {
    if (!Visible()) {
        return;
    }
    fw::Canvas& canvas = tabMeasureCanvas();
    const std::string sample = GetZivStr(SHeightSample);
    const int count = GetPageCount();

    if (tabAutoHeight_) {
        auto heightWith = [&](const fw::Font& font) {
            canvas.SetFont(font);
            return canvas.TextHeight(sample) + HeightMargin;
        };
        int h = useActiveTabFont_ ? heightWith(*activeTabFont_) : 0;
        h = std::max(h, heightWith(GetFont()));
        for (int i = 0; i < count; ++i) {
            h = std::max(h, heightWith(GetPage(i)->GetFont()));
        }
        tabHeight_ = h;
    } else if (tabHeight_ == 0) {
        return;
    }

    const int length = SideTabs(tabOrientation_) ? Height() - 4 : Width() - 4;
    if (count == 0) {
        return;
    }

    // Tab widths.
    if (!oldStyle_) {
        for (int i = 0; i < count; ++i) {
            TZivTabPage* page = GetPage(i);
            if (!tabCounts(page)) {
                page->tabWidth_ = 0;
                continue;
            }
            int w = useActiveTabFont_ ? tabTextWidth(canvas, *activeTabFont_, page->Caption()) : 0;
            w = std::max(w, tabTextWidth(canvas, page->GetFont(), page->Caption())) + WidthMargin;
            page->tabWidth_ = std::max(w, MinTabWidth);
        }
    } else {
        // One width for every tab; the margin is added once per counting page.
        int common = MinTabWidth;
        for (int i = 0; i < count; ++i) {
            TZivTabPage* page = GetPage(i);
            if (!tabCounts(page)) {
                continue;
            }
            if (useActiveTabFont_) {
                common = std::max(common, tabTextWidth(canvas, *activeTabFont_, page->Caption()));
            }
            common = std::max(common, tabTextWidth(canvas, page->GetFont(), page->Caption())) + WidthMargin;
        }
        for (int i = 0; i < count; ++i) {
            TZivTabPage* page = GetPage(i);
            page->tabWidth_ = tabCounts(page) ? common : 0;
        }
    }

    // Rows.
    activeRow_ = 0;
    auto place = [&](int i, int row) {
        TZivTabPage* page = GetPage(i);
        page->tabRow_ = row;
        if (i == pageIndex_) {
            activeRow_ = row;
        }
    };
    // Automatic rows; a negative count (only loading can store one) counts as automatic too.
    if (tabRowCount_ <= 0) {
        rowCount_ = 0;
        int i = 0;
        while (i < count) {
            ++rowCount_;
            int rowLength = 0;
            // The first tab of a row is always placed, even when it is wider than the edge.
            do {
                if (tabCounts(GetPage(i))) {
                    rowLength += GetPage(i)->tabWidth_;
                    place(i, rowCount_ - 1);
                }
                ++i;
            } while (i < count && GetPage(i)->tabWidth_ + rowLength <= length);
        }
    } else {
        rowCount_ = tabRowCount_;
        const int perRow = count / tabRowCount_;
        int i = 0;
        if (perRow > 0) {
            int left = perRow;
            int row = 0;
            while (i < count) {
                const bool counts = tabCounts(GetPage(i));
                if (counts) {
                    place(i, row);
                    --left;
                }
                ++i;
                if (counts && left == 0) {
                    ++row;
                    left = perRow;
                    if (row == tabRowCount_) {
                        break;
                    }
                }
            }
            // What the rows could not share evenly goes one tab per row from the first row on.
            row = 0;
            for (; i < count; ++i) {
                if (tabCounts(GetPage(i))) {
                    place(i, row);
                    row = (row + 1) % tabRowCount_;
                }
            }
        } else {
            for (; i < count; ++i) {
                if (tabCounts(GetPage(i))) {
                    place(i, 0);
                }
            }
        }
    }

    // Old-style rows are stretched (or shrunk) to the whole edge; rows left without tabs are dropped.
    if (oldStyle_) {
        const int rows = rowCount_;
        for (int row = 0; row < rows; ++row) {
            const int slack = length - tabRowWidth(row);
            const int n = TabsInRow(row);
            if (n == 0) {
                --rowCount_;
                continue;
            }
            const int sign = slack < 0 ? -1 : 1;
            const int each = std::abs(slack) / n;
            int extra = std::abs(slack) % n;
            for (int i = 0; i < count; ++i) {
                TZivTabPage* page = GetPage(i);
                if (!tabCounts(page) || page->tabRow_ != row) {
                    continue;
                }
                page->tabWidth_ += sign * each;
                if (extra > 0) {
                    page->tabWidth_ += sign;
                    --extra;
                }
            }
        }
    }
    lastRow_ = rowCount_ - 1;
}

void TZivNotebook::tabAdjustPageSize() {
    const int w = Width();
    const int h = Height();
    const int rt = tabHeight_ * rowCount_;
    fw::Rect bounds;
    if (tabHeight_ == 0) {
        bounds = fw::Bounds(0, 0, w, h);
    } else {
        switch (tabOrientation_) {
        case TZivTabOrientation::toTop:
            bounds = fw::Bounds(1, rt + 3, w - 3, h - rt - 5);
            break;
        case TZivTabOrientation::toBottom:
            bounds = fw::Bounds(1, 1, w - 3, h - rt - 5);
            break;
        case TZivTabOrientation::toLeft:
            bounds = fw::Bounds(rt + 3, 1, w - rt - 5, h - 3);
            break;
        case TZivTabOrientation::toRight:
            bounds = fw::Bounds(1, 1, w - rt - 4, h - 3);
            break;
        }
    }
    for (int i = 0; i < GetPageCount(); ++i) {
        TZivTabPage* page = GetPage(i);
        if (page->BoundsRect() != bounds) {
            page->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        }
    }
}

void TZivNotebook::SetBounds(int left, int top, int width, int height) {
    if (!Loading()) {
        if (SideTabs(tabOrientation_)) {
            width = std::max(width, MinDepth);
        } else {
            height = std::max(height, MinDepth);
        }
    }
    TZivCustomControlEx::SetBounds(left, top, width, height);
    if (HandleAllocated()) {
        tabCalcTabInfo();
        tabAdjustPageSize();
    }
}

int TZivNotebook::TabsInRow(int row) const {
    int n = 0;
    for (int i = 0; i < GetPageCount(); ++i) {
        const TZivTabPage* page = GetPage(i);
        if (tabCounts(page) && page->tabRow_ == row) {
            ++n;
        }
    }
    return n;
}

// --- Rectangles ---

fw::Rect TZivNotebook::tabGetTabRect(int index) const {
    const TZivTabPage* page = GetPage(index);
    if (tabHeight_ == 0 || !page) {
        return {};
    }
    fw::Rect r = page->tabRect_;
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        r = {r.Left + 5, r.Top + 3, r.Right - 6, r.Bottom};
        break;
    case TZivTabOrientation::toBottom:
        r = {r.Left + 5, r.Top, r.Right - 6, r.Bottom + 3};
        break;
    case TZivTabOrientation::toRight:
        r = {r.Left, r.Top + 5, r.Right - 3, r.Bottom - 6};
        break;
    case TZivTabOrientation::toLeft:
        r = {r.Left - 3, r.Top + 5, r.Right, r.Bottom - 6};
        break;
    }
    return r;
}

void TZivNotebook::tabDrawFocusRect(fw::Canvas& canvas, int index) {
    if (tabHeight_ == 0 || !IsValid(index)) {
        return;
    }
    fw::Rect r = tabGetTabRect(index);
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        r = {r.Left - 4, r.Top - 2, r.Right + 4, r.Bottom - 2};
        break;
    case TZivTabOrientation::toBottom:
        r = {r.Left - 4, r.Top + 2, r.Right + 4, r.Bottom - 3};
        break;
    case TZivTabOrientation::toRight:
        r = {r.Left + 1, r.Top - 4, r.Right + 2, r.Bottom + 4};
        break;
    case TZivTabOrientation::toLeft:
        r = {r.Left + 4, r.Top - 4, r.Right - 1, r.Bottom + 4};
        break;
    }
    canvas.DrawFocusRect(r);
}

void TZivNotebook::InvalidateTab(int index) {
    const TZivTabPage* page = GetPage(index);
    if (!page || !HandleAllocated()) {
        return;
    }
    fw::Rect r = page->tabRect_;
    // The active tab is drawn raised beyond its rectangle; its new colour has to reach those pixels too.
    if (index == pageIndex_) {
        r = r.Inflated(ActiveEnlargement, ActiveEnlargement);
    }
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        r.Bottom += 5;
        break;
    case TZivTabOrientation::toRight:
        r.Left -= 5;
        break;
    case TZivTabOrientation::toBottom:
        r.Top -= 5;
        break;
    case TZivTabOrientation::toLeft:
        r.Right += 5;
        break;
    }
    InvalidateRect(r);
}

// --- Painting ---

void TZivNotebook::Paint() {
    TZivCustomControlEx::Paint();
    fw::Canvas& canvas = GetCanvas();
    if (GetPageCount() == 0) {
        canvas.GetBrush().SetColor(GetColor());
        canvas.GetPen().SetColor(GetColor());
        canvas.FillRect(ClientRect());
        if (Designing()) {
            canvas.SetFont(GetFont());
            canvas.SetBkMode(fw::TRANSPARENT);
            canvas.TextOut(5, 5, GetZivStr(SNoNotebookPages));
        }
        return;
    }
    tabCalcTabInfo();
    tabAdjustPageSize();
    if (tabHeight_ == 0) {
        return;
    }
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        tabPaintTopTabs(canvas);
        break;
    case TZivTabOrientation::toBottom:
        tabPaintBottomTabs(canvas);
        break;
    case TZivTabOrientation::toLeft:
        tabPaintLeftTabs(canvas);
        break;
    case TZivTabOrientation::toRight:
        tabPaintRightTabs(canvas);
        break;
    }
}

void TZivNotebook::tabPaintTopTabs(fw::Canvas& canvas) {
    tabPaintTabs(canvas);
}
void TZivNotebook::tabPaintBottomTabs(fw::Canvas& canvas) {
    tabPaintTabs(canvas);
}
void TZivNotebook::tabPaintLeftTabs(fw::Canvas& canvas) {
    tabPaintTabs(canvas);
}
void TZivNotebook::tabPaintRightTabs(fw::Canvas& canvas) {
    tabPaintTabs(canvas);
}

void TZivNotebook::tabSetTabFont(fw::Canvas& canvas, const fw::Font& font, fw::Color color) {
    canvas.SetFont(font);
    if (tabOrientation_ == TZivTabOrientation::toLeft) {
        canvas.GetFont().SetHandle(CreateRotatedFont(font, LeftTabAngle));
    } else if (tabOrientation_ == TZivTabOrientation::toRight) {
        canvas.GetFont().SetHandle(CreateRotatedFont(font, RightTabAngle));
    }
    canvas.GetFont().SetColor(color);
}

fw::Rect TZivNotebook::tabPageFrame() const {
    const int w = Width();
    const int h = Height();
    const int rt = tabHeight_ * rowCount_;
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        return {0, rt + 2, w, h};
    case TZivTabOrientation::toBottom:
        return {0, 0, w, h - rt - 2};
    case TZivTabOrientation::toLeft:
        return {rt + 2, 0, w, h};
    case TZivTabOrientation::toRight:
        return {0, 0, w - rt - 1, h};
    }
    return {};
}

void TZivNotebook::tabPaintTabs(fw::Canvas& canvas) {
    const TZivTabOrientation o = tabOrientation_;
    const int w = Width();
    const int h = Height();
    const int th = tabHeight_;
    const int rt = th * rowCount_;
    TZivTabPage* active = GetPage(pageIndex_);

    if (pageUsesTabColor_ && active) {
        SyncColor(active->TabColor());
    }

    // The strip and the outer margin in the parent's colour.
    const fw::Color strip = Parent() ? Parent()->GetColor() : GetColor();
    auto toStrip = [&] {
        canvas.GetBrush().SetColor(strip);
        canvas.GetPen().SetColor(strip);
    };
    toStrip();
    switch (o) {
    case TZivTabOrientation::toTop:
        if (oldStyle_) {
            canvas.FillRect({0, 0, 2, rt + 2});
            canvas.FillRect({w - 2, 0, w, rt + 2});
        } else {
            canvas.FillRect({0, 2, w, rt + 2});
        }
        canvas.FillRect({0, 0, w, 2});
        break;
    case TZivTabOrientation::toBottom:
        if (oldStyle_) {
            canvas.FillRect({0, h - rt - 2, 2, h});
            canvas.FillRect({w - 2, h - rt - 2, w, h});
        } else {
            canvas.FillRect({0, h - rt - 2, w, h});
        }
        canvas.FillRect({0, h - 2, w, h});
        break;
    case TZivTabOrientation::toLeft:
        if (oldStyle_) {
            canvas.FillRect({0, 0, rt + 2, 2});
            canvas.FillRect({0, h - 2, rt + 2, h});
        } else {
            canvas.FillRect({0, 0, rt + 2, h});
        }
        canvas.FillRect({0, 0, 2, h});
        break;
    case TZivTabOrientation::toRight:
        if (oldStyle_) {
            canvas.FillRect({w - rt - 2, 0, w, 2});
            canvas.FillRect({w - rt - 2, h - 2, w, h});
        } else {
            canvas.FillRect({w - rt - 2, 0, w, h});
        }
        canvas.FillRect({w - 2, 0, w, h});
        break;
    }

    // The page's frame, and its inside when no page shows there.
    const fw::Rect frame = tabPageFrame();
    if (!active || !active->Visible()) {
        fillSolid(canvas, {frame.Left + 1, frame.Top + 1, frame.Right - 2, frame.Bottom - 2}, GetColor());
    }
    fillSolid(canvas, {frame.Left, frame.Top, frame.Right - 1, frame.Top + 1}, highlightColor_);
    fillSolid(canvas, {frame.Left, frame.Top, frame.Left + 1, frame.Bottom - 1}, highlightColor_);
    fillSolid(canvas, {frame.Right - 2, frame.Top + 1, frame.Right - 1, frame.Bottom - 1}, shadowColor_);
    fillSolid(canvas, {frame.Left + 1, frame.Bottom - 2, frame.Right - 1, frame.Bottom - 1}, shadowColor_);
    fillSolid(canvas, {frame.Right - 1, frame.Top, frame.Right, frame.Bottom}, fw::cl3DDkShadow);
    fillSolid(canvas, {frame.Left, frame.Bottom - 1, frame.Right, frame.Bottom}, fw::cl3DDkShadow);
    toStrip();

    const std::string sample = GetZivStr(SHeightSample);
    int v = (th - canvas.TextHeight(sample)) / 2;
    if (SideTabs(o)) {
        --v;
    }

    // Rows from the one after the active row round to the active row, outermost first.
    const int firstRow = activeRow_ == lastRow_ ? 0 : activeRow_ + 1;
    int rowPos = 0;
    switch (o) {
    case TZivTabOrientation::toTop:
        rowPos = 2;
        break;
    case TZivTabOrientation::toBottom:
        rowPos = h - 3;
        break;
    case TZivTabOrientation::toLeft:
        rowPos = 2;
        break;
    case TZivTabOrientation::toRight:
        rowPos = w - 2;
        break;
    }
    for (int k = 0; k < rowCount_; ++k) {
        const int row = (firstRow + k) % std::max(rowCount_, 1);
        int along = o == TZivTabOrientation::toLeft ? h - 2 : 2;
        bool firstInRow = true;
        for (int i = 0; i < GetPageCount(); ++i) {
            TZivTabPage* page = GetPage(i);
            if (!tabCounts(page) || page->tabRow_ != row) {
                continue;
            }
            const int tw = page->tabWidth_;
            fw::Rect tab;
            fw::Rect extended;
            fw::Point first;
            fw::Point second;
            switch (o) {
            case TZivTabOrientation::toTop:
                tab = fw::Bounds(along, rowPos, tw, th);
                extended = {tab.Left, tab.Top, tab.Right, rt + 2};
                first = {tab.Left, tab.Top};
                second = {tab.Right, tab.Top};
                along = tab.Right;
                break;
            case TZivTabOrientation::toBottom:
                tab = fw::Bounds(along, rowPos - th, tw, th);
                extended = {tab.Left, h - rt - 2, tab.Right, tab.Bottom};
                first = {tab.Left, tab.Bottom};
                second = {tab.Right, tab.Bottom};
                along = tab.Right;
                break;
            case TZivTabOrientation::toLeft:
                tab = fw::Bounds(rowPos, along - tw, th, tw);
                extended = {tab.Left, tab.Top, rt + 2, tab.Bottom};
                first = {tab.Left, tab.Top};
                second = {tab.Left, tab.Bottom};
                along = tab.Top;
                break;
            case TZivTabOrientation::toRight:
                tab = fw::Bounds(rowPos - th, along, th, tw);
                extended = {w - rt - 2, tab.Top, tab.Right, tab.Bottom};
                first = {tab.Right, tab.Top};
                second = {tab.Right, tab.Bottom};
                along = tab.Bottom;
                break;
            }
            page->tabRect_ = tab;
            tabSetTabFont(canvas, page->GetFont(), page->TextColor());
            tabDrawTab(canvas, i, extended, tab, v, i == pageIndex_);
            toStrip();
            const bool firstEdge = k == 0 || (SideTabs(o) ? firstInRow : !firstInRow);
            if (firstEdge) {
                tabDrawEdgeLine(canvas, first, true);
            }
            tabDrawEdgeLine(canvas, second, false);
            firstInRow = false;
        }
        switch (o) {
        case TZivTabOrientation::toTop:
        case TZivTabOrientation::toLeft:
            rowPos += th;
            break;
        case TZivTabOrientation::toBottom:
        case TZivTabOrientation::toRight:
            rowPos -= th;
            break;
        }
    }

    // The active tab again, raised above the others and joined to its page.
    if (tabCounts(active)) {
        v = (th - canvas.TextHeight(sample) + 2) / 2;
        if (useActiveTabFont_) {
            tabSetTabFont(canvas, *activeTabFont_, activeTabFont_->GetColor());
        } else {
            tabSetTabFont(canvas, active->GetFont(), active->TextColor());
        }
        fw::Rect r = active->tabRect_;
        const int e = ActiveEnlargement;
        switch (o) {
        case TZivTabOrientation::toTop:
            r = {r.Left - e, r.Top - e, r.Right + e, r.Bottom};
            break;
        case TZivTabOrientation::toBottom:
            r = {r.Left - e, r.Top, r.Right + e, r.Bottom + e};
            break;
        case TZivTabOrientation::toLeft:
            r = {r.Left - e, r.Top - e, r.Right, r.Bottom + 1};
            break;
        case TZivTabOrientation::toRight:
            r = {r.Left, r.Top - e, r.Right + e, r.Bottom + e};
            break;
        }
        tabDrawTab(canvas, pageIndex_, r, r, v, true);
        canvas.GetBrush().SetColor(active->TabColor());
        canvas.GetPen().SetColor(active->TabColor());
        if (Focused()) {
            tabDrawFocusRect(canvas, pageIndex_);
        }
    }
}

void TZivNotebook::tabDrawEdgeLine(fw::Canvas& canvas, fw::Point point, bool) {
    // From the edge point towards the page, through the rows in front.
    const int rt = tabHeight_ * rowCount_;
    canvas.MoveTo(point.X, point.Y);
    switch (tabOrientation_) {
    case TZivTabOrientation::toTop:
        canvas.LineTo(point.X, rt + 2);
        break;
    case TZivTabOrientation::toBottom:
        canvas.MoveTo(point.X, point.Y - 1);
        canvas.LineTo(point.X, Height() - rt - 3);
        break;
    case TZivTabOrientation::toLeft:
        canvas.LineTo(rt + 2, point.Y);
        break;
    case TZivTabOrientation::toRight:
        canvas.MoveTo(point.X - 1, point.Y);
        canvas.LineTo(Width() - rt - 3, point.Y);
        break;
    }
}

void TZivNotebook::tabDrawTab(fw::Canvas& canvas, int index, const fw::Rect& extended, const fw::Rect& tab, int v,
                              bool active) {
    const TZivTabPage* page = GetPage(index);
    if (!page) {
        return;
    }
    const TZivTabOrientation o = tabOrientation_;
    const bool side = SideTabs(o);
    const int saved = canvas.SaveDC();

    // The face leaves its first column (row) in the strip colour, parting it from the tab before.
    fw::Rect face = extended;
    if (side) {
        ++face.Top;
    } else {
        ++face.Left;
    }
    fillSolid(canvas, face, page->TabColor());
    switch (o) {
    case TZivTabOrientation::toTop:
        fillSolid(canvas, topLine(face), highlightColor_);
        break;
    case TZivTabOrientation::toBottom:
        fillSolid(canvas, bottomLine(face), highlightColor_);
        break;
    case TZivTabOrientation::toLeft:
        fillSolid(canvas, leftLine(face), highlightColor_);
        break;
    case TZivTabOrientation::toRight:
        fillSolid(canvas, rightLine(face), highlightColor_);
        break;
    }
    fillSolid(canvas, side ? topLine(face) : leftLine(face), highlightColor_);
    fillSolid(canvas, side ? bottomLine(face) : rightLine(face), shadowColor_);

    // The active tab runs on into its page over the frame line between them.
    if (active) {
        const fw::Rect frame = tabPageFrame();
        fw::Rect join;
        switch (o) {
        case TZivTabOrientation::toTop:
            join = {face.Left + 1, frame.Top, face.Right - 1, frame.Top + 1};
            break;
        case TZivTabOrientation::toBottom:
            join = {face.Left + 1, frame.Bottom - 2, face.Right - 1, frame.Bottom};
            break;
        case TZivTabOrientation::toLeft:
            join = {frame.Left, face.Top + 1, frame.Left + 1, face.Bottom - 1};
            break;
        case TZivTabOrientation::toRight:
            join = {frame.Right - 2, face.Top + 1, frame.Right, face.Bottom - 1};
            break;
        }
        fillSolid(canvas, join, page->TabColor());
    }

    const bool enabled = Enabled() && page->Enabled();
    if (!DoOnDrawTab(index, page->Caption(), enabled, active)) {
        const std::string caption = page->Caption();
        const std::string shown = fw::WithoutAccelMarks(caption);
        const fw::Size extent = canvas.TextExtent(shown);
        // The starting point of the caption: centred along the tab, V in from its outer edge.
        fw::Point at;
        switch (o) {
        case TZivTabOrientation::toTop:
            at = {tab.Left + (tab.Width() - extent.Width) / 2, tab.Top + v};
            break;
        case TZivTabOrientation::toBottom:
            at = {tab.Left + (tab.Width() - extent.Width) / 2, tab.Bottom - v - extent.Height};
            break;
        case TZivTabOrientation::toLeft:
            at = {tab.Left + v, tab.Bottom - (tab.Height() - extent.Width) / 2};
            break;
        case TZivTabOrientation::toRight:
            at = {tab.Right - v, tab.Top + (tab.Height() - extent.Width) / 2};
            break;
        }
        canvas.IntersectClipRect(side ? fw::Rect{face.Left, face.Top + 1, face.Right, face.Bottom - 1}
                                      : fw::Rect{face.Left + 1, face.Top, face.Right - 1, face.Bottom});
        canvas.SetBkMode(fw::TRANSPARENT);
        auto drawCaption = [&](int dx, int dy, fw::Color color) {
            canvas.SetTextColor(color);
            fw::Rect r{at.X + dx, at.Y + dy, at.X + dx + 1, at.Y + dy + 1};
            canvas.DrawText(caption, r, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_NOCLIP);
        };
        if (!enabled) {
            drawCaption(1, 1, fw::clBtnHighlight);
            drawCaption(0, 0, fw::clBtnShadow);
        } else {
            if (shadowedText_) {
                drawCaption(1, 1, textShadowColor_);
            }
            drawCaption(0, 0, canvas.GetFont().GetColor());
        }
    }
    canvas.RestoreDC(saved);
}

} // namespace kx::widgets
