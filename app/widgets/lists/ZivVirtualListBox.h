#pragma once

#include "app/widgets/base/ZivColors.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/Zivcmd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

// A list box that stores no items. It knows only how many there are (NumItems, up to 2147483647) and asks
// its owner through events for each visible row's text, colours, protection and selection, so it can show
// lists far larger than a window list box holds. It draws its rows, an optional one-line header and the
// focus rectangle itself, scrolls both ways, keeps single or multiple selection (in multiple selection the
// owner keeps the selection: the list reports changes through OnSelect and asks through OnIsSelected), and
// answers the list-box query messages.
//
// Scroll positions are 16-bit, so above 32767 items the vertical bar works in steps of ScrollDivisor items.
// The bar's page stays in rows, so its last reachable position is ScrollLimit - VisibleRows: a thumb at or
// past it shows the last page exactly.
//
// Index arithmetic is done in 64 bits where an item count near 2147483647 could overflow (top plus a
// delta, the count plus inserted items, the rectangles of rows far from the top).
namespace kx::widgets {

enum class TZivScrollBars : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

using TCharToItemEvent = std::function<void(fw::Object* sender, char ch, int32_t& index)>;
using THeaderClickEvent = std::function<void(fw::Object* sender, fw::Point point)>;
using TDrawItemEvent =
    std::function<void(fw::Object* sender, int32_t index, const fw::Rect& rect, const std::string& text)>;
using TGetItemEvent = std::function<void(fw::Object* sender, int32_t index, std::string& itemString)>;
using TGetItemColorEvent = std::function<void(fw::Object* sender, int32_t index, fw::Color& fg, fw::Color& bg)>;
using TGetItemStatusEvent = std::function<void(fw::Object* sender, int32_t index, bool& protect)>;
using TIsSelectedEvent = std::function<void(fw::Object* sender, int32_t index, bool& selected)>;
using TSelectEvent = std::function<void(fw::Object* sender, int32_t index, bool selected)>;
using TTopIndexChanged = std::function<void(fw::Object* sender, int32_t newTopIndex)>;

class TZivCustomVirtualListBox : public TZivCustomControlEx {
public:
    static constexpr int32_t kMaxItems = 2147483647;
    static constexpr int kItemBufferChars = 255;
    static constexpr int kMaxTabStops = 128;

    explicit TZivCustomVirtualListBox(fw::Component* owner);
    ~TZivCustomVirtualListBox() override;

    // Properties.
    bool AutoRowHeight() const { return autoRowHeight_; }
    void SetAutoRowHeight(bool value);
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle value);
    uint8_t Columns() const { return columns_; }
    void SetColumns(uint8_t value);
    const std::string& Header() const { return header_; }
    void SetHeader(const std::string& value);
    TZivColors& HeaderColor() { return *headerColor_; }
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool value);
    bool MultiSelect() const { return multiSelect_; }
    int32_t NumItems() const { return numItems_; }
    void SetNumItems(int32_t value) { InternalSetNumItems(value, true, true); }
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value);
    TZivColors& ProtectColor() { return *protectColor_; }
    int32_t RowHeight() const { return rowHeight_; }
    void SetRowHeight(int32_t value);
    TZivScrollBars ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TZivScrollBars value);
    TZivColors& SelectColor() { return *selectColor_; }
    bool ShowHeader() const { return showHeader_; }
    void SetShowHeader(bool value);
    bool SmoothScroll() const { return smoothScroll_; }
    void SetSmoothScroll(bool value) { smoothScroll_ = value; }
    bool UseTabStops() const { return useTabStops_; }
    void SetUseTabStops(bool value);
    int32_t WheelDelta() const { return wheelDelta_; }
    void SetWheelDelta(int32_t value) { wheelDelta_ = value; }

    // Run-time state.
    int32_t ItemIndex() const { return itemIndex_; }
    int32_t TopIndex() const { return topIndex_; }
    int32_t LastIndex() const { return lastIndex_; }
    int32_t VisibleRows() const { return visibleRows_; }
    int32_t AnchorIndex() const { return anchorIndex_; }
    int32_t FocusedIndex() const { return focusedIndex_; }
    int32_t HorzOffset() const { return horzOffset_; }
    int32_t ScrollDivisor() const { return scrollDivisor_; }
    int32_t ScrollLimit() const { return scrollLimit_; }
    int32_t UpdateCount() const { return updateCount_; }
    int32_t TabUnit() const { return tabUnit_; }
    std::span<const int32_t> TabStops() const { return {tabStops_.data(), tabStopCount_}; }
    int32_t RowExtra() const { return rowExtra_; }
    void SetRowExtra(int32_t value) { rowExtra_ = value; }
    fw::Color FillColor() const { return fillColor_; }
    void SetFillColor(fw::Color value) { fillColor_ = value; }
    // Set around a press that must not take the focus (a descendant's own hot spots in a row).
    bool SkipFocusOnPress() const { return skipFocusOnPress_; }
    void SetSkipFocusOnPress(bool value) { skipFocusOnPress_ = value; }

    // Public operations.
    void CenterCurrentLine();
    void CenterLine(int32_t index);
    void SelectAll() { vlbSetAllItemsPrim(true); }
    void DeselectAll() { vlbSetAllItemsPrim(false); }
    void DrawItem(int32_t index);
    void InvalidateItem(int32_t index);
    void InsertItemsAt(int32_t items, int32_t index);
    void DeleteItemsAt(int32_t items, int32_t index);
    int32_t ItemAtPos(fw::Point pos, bool existing);
    void Scroll(int32_t hDelta, int32_t vDelta);
    void SetTabStops(std::span<const int32_t> tabs);
    bool IsValidIndex(int32_t index) const { return index >= 0 && index <= lastIndex_; }

    virtual void SetMultiSelect(bool value);
    virtual void SetItemIndex(int32_t index);
    virtual void SetTopIndex(int32_t index);
    virtual void ForceTopIndex(int32_t index, bool thumbTracking);
    virtual void BeginUpdate();
    virtual void EndUpdate();

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    TCharToItemEvent OnCharToItem;
    THeaderClickEvent OnClickHeader;
    TDrawItemEvent OnDrawItem;
    TGetItemEvent OnGetItem;
    TGetItemColorEvent OnGetItemColor;
    TGetItemStatusEvent OnGetItemStatus;
    TIsSelectedEvent OnIsSelected;
    TSelectEvent OnSelect;
    TTopIndexChanged OnTopIndexChanged;
    TUserCommandEvent OnUserCommand;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void Paint() override;
    void DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) override;

    // Recomputes the font-dependent sizes: the row height (with AutoRowHeight), the visible rows, TabUnit.
    virtual void vlbCalcFontFields();
    virtual void DoOnDrawItem(int32_t index, const fw::Rect& rect, const std::string& text);
    // The item's text (at most 255 characters) in the item buffer.
    virtual const char* DoOnGetItem(int32_t index);
    virtual void DoOnGetItemColor(int32_t index, fw::Color& fg, fw::Color& bg);
    virtual bool DoOnGetItemStatus(int32_t index);
    virtual bool DoOnIsSelected(int32_t index);
    virtual void SimulatedClick();
    virtual int32_t DoOnCharToItem(char ch);
    virtual void DoOnClickHeader(fw::Point point);
    virtual void DoOnSelect(int32_t index, bool selected);
    virtual void DoOnTopIndexChanged(int32_t newTopIndex);
    virtual void DoOnUserCommand(uint16_t command);
    // Draws one row: its text (or OnDrawItem when OwnerDraw) in the colours of its state.
    virtual void vlbDrawItem(fw::Canvas& canvas, int32_t index, const fw::Rect& rect);

    // Sets the selection model whatever the state (SetMultiSelect fixes it once the list runs); for
    // descendants whose owner keeps the selection.
    void StoreMultiSelect(bool value) { multiSelect_ = value; }
    void InternalSetNumItems(int32_t value, bool repaint, bool adjust);
    void vlbRecalc(bool refresh);
    void vlbAdjustIntegralHeight();
    void vlbInitScrollInfo();
    void vlbSetVScrollPos();
    void vlbVScrollPrim(int64_t delta);
    void vlbHScrollPrim(int32_t delta);
    void vlbMakeItemVisible(int32_t index);
    void vlbSelectRangePrim(int32_t from, int32_t to, bool select);
    void vlbSetSelRange(int32_t from, int32_t to) { vlbSelectRangePrim(from, to, true); }
    void vlbClearSelRange(int32_t from, int32_t to) { vlbSelectRangePrim(from, to, false); }
    void vlbSetAllItemsPrim(bool select);
    void vlbClearAllItems() { vlbSetAllItemsPrim(false); }
    void vlbToggleSelection(int32_t index);
    void vlbExtendSelection(int32_t index);
    void vlbNewActiveItem(int32_t index);
    void vlbDragSelection(int32_t from, int32_t to);
    void vlbSetFocusedIndex(int32_t index);
    void vlbDrawHeader(fw::Canvas& canvas);
    void vlbDrawFocusRect(int32_t index);
    int32_t vlbScaleDown(int64_t n) const { return static_cast<int32_t>(n / scrollDivisor_); }
    int64_t vlbScaleUp(int64_t n) const { return n * scrollDivisor_; }
    // The pixel top of the row showing Index (header row counted when asked), in 64 bits.
    int64_t RowTop(int32_t index, bool countHeader) const;
    int32_t HeaderHeight() const { return showHeader_ ? rowHeight_ : 0; }

    // The list's own handling of keys, presses and the focus, for descendants that watch these messages
    // and pass them on. A press takes the focus unless SkipFocusOnPress is set.
    virtual void WMKeyDown(fw::Message& message);
    virtual void WMLButtonDown(fw::Message& message);
    virtual void WMSetFocus(fw::Message& message);
    virtual void WMKillFocus(fw::Message& message);

private:
    void ColorChanged(fw::Object* sender);
    void Refresh();
    // Slides the whole rows of Area by Shift pixels (positive down) and returns what was uncovered.
    fw::Rect ScrollRows(const fw::Rect& area, int64_t shift, bool smooth);
    void TrackPress();
    void VScrollMessage(int code, int pos);
    void HScrollMessage(int code, int pos);
    void SetHorzOffset(int32_t value);
    void ListMessage(fw::Message& message);
    std::string TextFromOffset(const std::string& text) const;
    // A tab stop in dialog units (quarters of the average character width) as pixels.
    int32_t TabStopPixels(int32_t dialogUnits) const;

    bool autoRowHeight_ = true;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsSingle;
    uint8_t columns_ = 255;
    std::string header_;
    std::unique_ptr<TZivColors> headerColor_;
    bool integralHeight_ = true;
    bool multiSelect_ = false;
    int32_t numItems_ = kMaxItems;
    bool ownerDraw_ = false;
    std::unique_ptr<TZivColors> protectColor_;
    int32_t rowHeight_ = 17;
    TZivScrollBars scrollBars_ = TZivScrollBars::ssVertical;
    std::unique_ptr<TZivColors> selectColor_;
    bool showHeader_ = false;
    bool smoothScroll_ = true;
    bool useTabStops_ = false;
    int32_t wheelDelta_ = 3;

    int32_t itemIndex_ = -1;
    int32_t topIndex_ = 0;
    int32_t lastIndex_ = kMaxItems - 1;
    int32_t visibleRows_ = 1;
    int32_t anchorIndex_ = 0;
    int32_t focusedIndex_ = -1;
    int32_t horzOffset_ = 0;
    int32_t scrollDivisor_ = 1;
    int32_t scrollLimit_ = 0;
    int32_t updateCount_ = 0;
    bool hasHorzBar_ = false;
    bool hasVertBar_ = false;
    size_t tabStopCount_ = 0;
    std::array<int32_t, kMaxTabStops> tabStops_{};
    int32_t tabUnit_ = 2;
    std::array<char, kItemBufferChars + 1> itemBuffer_{};
    int32_t rowExtra_ = 0;
    fw::Color fillColor_;
    bool skipFocusOnPress_ = false;
    fw::Point trackPoint_;
};

// The same list with its properties published.
class TZivVirtualListBox : public TZivCustomVirtualListBox {
public:
    using TZivCustomVirtualListBox::TZivCustomVirtualListBox;
};

} // namespace kx::widgets
