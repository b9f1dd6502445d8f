#pragma once

#include "app/widgets/lists/ZivVirtualListBox.h"
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "framework/Canvas.h"
#include "framework/DateTime.h"
#include "framework/Font.h"
#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The visible report control: a composite window that shows the rows of the index core through the active
// view as a column header, a virtual list of lines (data rows and group rows) and an optional totals footer.
// On top of the core it keeps the children and their layout, horizontal scrolling of header, rows and
// footer together, the current line (kept by row, not by line, across index changes), key search,
// expanding and collapsing groups by key and mouse, multi-select, a hover hint with the full text of a
// cut-off cell, update batching with one busy signal, column widths in a settings store and change
// notices to attached controls.
//
// The list is the vertical scroller; the control itself carries the horizontal bar, and the rows are drawn
// at the full width of all columns and shown through a window that starts at the horizontal position.
namespace kx::fw {
class HintWindow;
class Panel;
class Printer;
} // namespace kx::fw

namespace kx::widgets {

class TZivAbstractStore;
class TZivCustomReportView;
class TZivRVFooter;
class TZivRVHeader;
class TZivRVListBox;
class TZivRVOptions;

enum class TRvCurrentPosition : uint8_t {
    rvpMoveToFirst,
    rvpMoveToLast,
    rvpMoveToNext,
    rvpMoveToPrevious,
    rvpScrollToTop,
    rvpScrollToBottom
};
enum class TZivRVGridLines : uint8_t { glNone, glVertical, glHorizontal, glBoth };
enum class TRVPrintMode : uint8_t { pmCurrent, pmExpandAll, pmCollapseAll };

// A change listener: a routine bound to its object, so that the same listener can be found again to be
// removed (two listeners are the same when both routine and object are).
class TRVNotifyEvent {
public:
    using Code = void (*)(void* data, TZivCustomReportView* sender, TRvChangeEvent event);

    TRVNotifyEvent() = default;
    TRVNotifyEvent(Code code, void* data) : code_(code), data_(data) {}
    // The listener that calls Object->*Method(Sender, Event).
    template <auto Method, class T> static TRVNotifyEvent Of(T* object) { return {&Call<T, Method>, object}; }

    explicit operator bool() const { return code_ != nullptr; }
    bool operator==(const TRVNotifyEvent& other) const { return code_ == other.code_ && data_ == other.data_; }
    void operator()(TZivCustomReportView* sender, TRvChangeEvent event) const { code_(data_, sender, event); }

private:
    template <class T, auto Method> static void Call(void* data, TZivCustomReportView* sender, TRvChangeEvent event) {
        (static_cast<T*>(data)->*Method)(sender, event);
    }
    Code code_ = nullptr;
    void* data_ = nullptr;
};

// Sender, canvas, row, view-field position, cell rectangle and the (cut) text.
using TZivDrawViewFieldEvent = std::function<void(fw::Object* sender, fw::Canvas& canvas, void* data,
                                                  int32_t viewFieldIndex, const fw::Rect& rect, const std::string& s)>;
// Sender, canvas, field, view field, text flags (in and out), selected, group line, row, cell rectangle,
// full text, cut text, and whether the control still draws the cut text (preset true).
using TZivDrawViewFieldExEvent =
    std::function<void(fw::Object* sender, fw::Canvas& canvas, TZivRvField* field, TZivRvViewField* viewField,
                       uint32_t& textAlign, bool isSelected, bool isGroupLine, void* data, const fw::Rect& rect,
                       const std::string& text, const std::string& truncText, bool& defaultDrawing)>;
// Sender, row, stop (out), the caller's value.
using TZivRVEnumEvent = std::function<void(fw::Object* sender, void* data, bool& stop, void* userData)>;
// Sender, row, field index, the text (out).
using TZivRVGetFieldAsStringEvent =
    std::function<void(fw::Object* sender, void* data, int32_t fieldIndex, std::string& str)>;
// Sender, field index, group, the text (out).
using TZivRVGetGroupStringEvent =
    std::function<void(fw::Object* sender, int32_t fieldIndex, TZivRvIndexGroup* groupRef, std::string& str)>;
// Sender, the index of the sort column's field, the search text.
using TZivKeySearchEvent = std::function<void(fw::Object* sender, int32_t sortColumn, const std::string& keyString)>;
// Sender, busy (true at the start of an update, false at its end).
using TZivRvSignalBusyEvent = std::function<void(fw::Object* sender, bool busyFlag)>;
// Printing: sender, header or footer, the line among the page's header (or footer) lines counted from 1, the
// three texts and their font styles (in and out).
using TZivGetPrintHeaderFooterEvent = std::function<void(
    fw::Object* sender, bool isHeader, int32_t line, std::string& leftString, std::string& centerString,
    std::string& rightString, fw::FontStyles& leftAttr, fw::FontStyles& centerAttr, fw::FontStyles& rightAttr)>;
// Printing: sender, page, abort (out).
using TZivPrintStatusEvent = std::function<void(fw::Object* sender, int32_t page, bool& abort)>;

// -1, 0 or 1 as A is below, equal to or above B.
int32_t CompareInt(int32_t a, int32_t b);
int32_t CompareFloat(long double a, long double b);

class TZivCustomReportView : public TZivAbstractReportView {
public:
    // Milliseconds between two looks of the hover timer, the rest the pointer needs before a hint shows,
    // how long a hint stays, and the longest hint text.
    static constexpr uint32_t kHoverInterval = 250;
    static constexpr int32_t kHintDelay = 100;
    static constexpr int32_t kHintDuration = 3000;
    static constexpr size_t kMaxHintChars = 1023;
    // Stored column widths are taken only within this range; others keep the width the view had.
    static constexpr int32_t kMaxStoredWidth = 32767;

    explicit TZivCustomReportView(fw::Component* owner, const TZivItemClass* fieldClass = nullptr);
    ~TZivCustomReportView() override;

    // ---- children -------------------------------------------------------------------------------------------
    TZivRVListBox& ListBox() const { return *listBox_; }
    TZivRVHeader& Header() const { return *header_; }
    TZivRVFooter& Footer() const { return *footer_; }
    fw::Panel& HeaderPanel() const { return *headerPanel_; }
    fw::Panel& FooterPanel() const { return *footerPanel_; }
    fw::HintWindow& HintWindow() const { return *hintWindow_; }

    // ---- properties -------------------------------------------------------------------------------------------
    TZivRVOptions& Options() const { return *options_; }
    void SetOptions(const TZivRVOptions& value);
    TZivRvPrintProps& PrinterProperties() const { return *printerProperties_; }
    bool AutoCenter() const { return autoCenter_; }
    void SetAutoCenter(bool value) { autoCenter_ = value; }
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle value);
    bool ColumnResize() const;
    void SetColumnResize(bool value);
    TZivAbstractStore* FieldWidthStore() const { return fieldWidthStore_; }
    void SetFieldWidthStore(TZivAbstractStore* value);
    TZivRVGridLines GridLines() const;
    void SetGridLines(TZivRVGridLines value);
    fw::Color GroupColor() const { return groupColor_; }
    void SetGroupColor(fw::Color value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    bool KeySearch() const { return keySearch_; }
    void SetKeySearch(bool value) { keySearch_ = value; }
    int32_t KeyTimeout() const { return keyTimeout_; }
    void SetKeyTimeout(int32_t value) { keyTimeout_ = value; }
    // The list's multi-select, then the core's flag.
    void SetMultiSelect(bool value) override;
    TZivScrollBars ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TZivScrollBars value);
    bool SmoothScroll() const;
    void SetSmoothScroll(bool value);
    // The sort column as a view-field position and its direction (see the core's signed sort column).
    int32_t SortColumn() const;
    void SetSortColumn(int32_t value);
    bool SortDescending() const;
    void SetSortDescending(bool value);

    // The list's mouse and key events: reading and writing them reads and writes the list's.
    fw::KeyEvent GetOnKeyDown() const;
    void SetOnKeyDown(fw::KeyEvent value);
    fw::KeyEvent GetOnKeyUp() const;
    void SetOnKeyUp(fw::KeyEvent value);
    fw::MouseEvent GetOnMouseDown() const;
    void SetOnMouseDown(fw::MouseEvent value);
    fw::MouseMoveEvent GetOnMouseMove() const;
    void SetOnMouseMove(fw::MouseMoveEvent value);
    fw::MouseEvent GetOnMouseUp() const;
    void SetOnMouseUp(fw::MouseEvent value);

    // ---- state for the children and tests -----------------------------------------------------------------------
    bool HasVerticalBar() const { return hasVertBar_; }
    bool HasHorizontalBar() const { return hasHorzBar_; }
    int32_t HorzPosition() const { return hPos_; }
    int32_t HorzRange() const { return hRange_; }
    int32_t UpdateCount() const { return updateCount_; }
    int32_t HoverTimerHandle() const { return hoverTimer_; }
    bool HintSuppressed() const { return hintSuppressed_; }
    void SetHintSuppressed(bool value) { hintSuppressed_ = value; }
    fw::Point LastMousePos() const { return lastMousePos_; }
    void SetLastMousePos(fw::Point value) { lastMousePos_ = value; }
    const std::string& SearchString() const { return searchString_; }
    const std::string& WidthSection() const { return widthSection_; }
    bool Printing() const { return printing_; }
    // The page being printed, from 1 in each pass (0 before the first).
    int32_t CurrentPrintPage() const { return currentPrintPage_; }

    // ---- printing -----------------------------------------------------------------------------------------
    // Prints the active view's lines on the program's printer (fw::GetPrinter): groups as shown, all expanded
    // or all collapsed, optionally only the selected lines. A failure to start the job, or one while the job is
    // open (the printer, a handler, the drawing), passes to the caller after the job is thrown away (no file)
    // and the view is idle again. OnPrintStatus asking to abort ends the job the same way, quietly.
    void Print(TRVPrintMode printMode, bool selectedOnly);
    // Sets each measured view field's PrintWidth from its widest text on the printer canvas in PrintFont.
    void ScaleColumnWidthsForPrint();

    // ---- construction and window ------------------------------------------------------------------------------
    void SetController(TZivController* value) override;
    void SetBounds(int left, int top, int width, int height) override;
    bool Focused() const;
    void WndProc(fw::Message& message) override;

    // ---- data and position ------------------------------------------------------------------------------------
    void* GetCurrentItem() const;
    void SetCurrentItem(void* data);
    TZivRvIndexGroup* GetCurrentGroup() const;
    void GotoNearest(void* data);
    void CenterCurrentLine();
    void Navigate(TRvCurrentPosition position);
    // The row under a point of the list's client area, null for none or a group line.
    void* ItemAtPos(fw::Point point) const;
    bool IsEmpty() const;
    bool GetIsGrouped() const;
    // The first row under a group, descending through first sub-groups; null for an empty group.
    void* GetGroupElement(TZivRvIndexGroup* group) const;
    TZivRvField* GetColumn(int32_t index) const;
    TZivRVView* GetView(int32_t index) const;
    void AssignStructure(const TZivCustomReportView& source);
    void ReplaceView(const std::string& name, const TZivRVView& view);
    void SaveViewToStorage(TZivAbstractStore& store, TZivRVView& view);
    void RebuildIndexes();

    // ---- field values -----------------------------------------------------------------------------------------
    virtual std::string GetFieldAsString(void* data, int32_t fieldIndex);
    virtual long double GetFieldAsFloat(void* data, int32_t fieldIndex);
    virtual fw::TDateTime GetFieldAsDateTime(void* data, int32_t fieldIndex);
    virtual bool GetFieldAsBoolean(void* data, int32_t fieldIndex);
    virtual std::string DoGetFieldAsString(void* data, int32_t fieldIndex);
    virtual std::string DoGetGroupString(int32_t fieldIndex, TZivRvIndexGroup* groupRef);
    // The text of a group line as the list and the printout write it: the grouping field's caption and " : "
    // (when it has a caption), its value in Data, and the group's count when the view shows counts.
    std::string GroupLineText(void* data, int32_t groupColumn, TZivRvIndexGroup* groupRef);
    // Draws one owner-drawn cell: OnDrawViewFieldEx (which may change the flags and leave the drawing to
    // the control), else OnDrawViewField. The canvas font is the same afterwards.
    virtual void DoDrawViewField(fw::Canvas& canvas, void* data, TZivRvField* field, TZivRvViewField* viewField,
                                 uint32_t textAlign, bool isSelected, bool isGroupLine, int32_t viewFieldIndex,
                                 const fw::Rect& rect, const std::string& text, const std::string& truncText);

    // ---- enumeration and selection ------------------------------------------------------------------------------
    virtual void Enumerate(void* userData);
    virtual void EnumerateSelected(void* userData);
    virtual void EnumerateEx(bool selectedOnly, bool backwards, void* startData, void* userData);
    virtual bool GetHaveSelection();
    virtual int32_t GetSelectionCount();
    void DoEnumEvent(void* data, bool& stop, void* userData) override;

    // ---- updates and notices ----------------------------------------------------------------------------------
    void BeginUpdate() { InternalBeginUpdate(true); }
    void EndUpdate() { InternalEndUpdate(true); }
    bool LockUpdate() const { return updateCount_ > 0; }
    void InternalBeginUpdate(bool lockIndex);
    void InternalEndUpdate(bool lockIndex);
    void RegisterChangeNotification(TRVNotifyEvent method);
    // Raises "Change notification method not found" when the method is not registered.
    void UnRegisterChangeNotification(TRVNotifyEvent method);
    void DoChangeNotification(TRvChangeEvent event) override;

    // ---- keys, groups, scrolling, widths and the hint ------------------------------------------------------------
    // Posts OM_MAKEGROUPVISIBLE for the group to the control's own window.
    void MakeGroupVisible(TZivRvIndexGroup* group);
    void ResizeColumn();
    // The field of the column whose header section spans X (3 pixels of slack either side), or null.
    TZivRvField* ColumnFromOffset(int32_t x) const;
    void ScaleColumnWidths();
    void ScaleColumn(int32_t index);
    void LoadColumnWidths() override;
    void StoreColumnWidths() override;
    void SetWidthChanged(bool value) override;
    void RecalcWidth();
    void InitScrollInfo();
    void HScrollPrim(int32_t delta);
    void HideHint();
    // The hover timer's event (every 250 ms from the controller's timer pool).
    void HoverTimerEvent(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime);
    // Turns the hover hint of every report view on or off (on at start).
    static bool ShowTruncTextHint();
    static void SetShowTruncTextHint(bool value);

    // ---- events -------------------------------------------------------------------------------------------------
    fw::NotifyEvent OnSortingChanged;
    fw::NotifyEvent OnViewSelect;
    TZivDrawViewFieldEvent OnDrawViewField;
    TZivDrawViewFieldExEvent OnDrawViewFieldEx;
    TZivRVEnumEvent OnEnumerate;
    TZivRVGetFieldAsStringEvent OnGetFieldAsString;
    TZivRVGetGroupStringEvent OnGetGroupString;
    TZivGetPrintHeaderFooterEvent OnGetPrintHeaderFooter;
    TZivKeySearchEvent OnKeySearch;
    TZivPrintStatusEvent OnPrintStatus;
    TZivRvSignalBusyEvent OnSignalBusy;
    // OnClick, OnDblClick, OnEnter, OnExit and OnKeyPress are the control's own (OnKeyPress gets the list
    // as its sender).

protected:
    // Hands the focus, when this report view or one of its children holds it, to the next control of the form
    // that stays. Each destructor calls it first: the list, header and footer repaint as they lose the focus
    // and read the report view to do so, which they must not do once part of it is gone.
    void ReleaseFocus();

    friend class TZivRVListBox;
    friend class TZivRVHeader;
    friend class TZivRVFooter;
    friend class TZivRVOptions;

    // Whether this report's enumeration handler is assigned (a descendant with a typed handler answers
    // for its own).
    virtual bool EnumerateAssigned() const { return static_cast<bool>(OnEnumerate); }

    // Puts a handler of its own in place of the user's and the user's back when it goes, also when an
    // exception passes (the selection summaries walk the selected rows with it).
    template <class Handler> class HandlerSwap {
    public:
        HandlerSwap(Handler& slot, Handler handler) : slot_(slot), saved_(std::move(slot)) {
            slot_ = std::move(handler);
        }
        ~HandlerSwap() { slot_ = std::move(saved_); }
        HandlerSwap(const HandlerSwap&) = delete;
        HandlerSwap& operator=(const HandlerSwap&) = delete;

    private:
        Handler& slot_;
        Handler saved_;
    };

    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    void Click() override;
    void DblClick() override;

    virtual void DoBusy(bool busyFlag);
    virtual void DoKeySearch(int32_t sortColumn, const std::string& keyString);

    // The index's line hooks: the current row is kept across the change.
    void DoLinesChanged(int32_t lineDelta, int32_t offset) override;
    void DoLinesWillChange() override;
    void DoSortingChanged() override;

    // The core's steps of switching views.
    void RecomputeWidths() override { RecalcWidth(); }
    void BeginControlUpdate() override;
    void EndControlUpdate() override;
    void SetHeaderVisible(bool value) override;
    void SetFooterVisible(bool value) override;
    void ReloadHeader() override;
    void ReloadFooter() override;
    void SetListColorForView(bool grouped) override;
    void ApplyViewSortColumn(int32_t sortColumn) override;
    void SetSortGlyph() override;
    void ResetSortGlyph() override;
    void ClearCurrentRow() override;
    void ViewFieldWidthChanged(int32_t viewFieldIndex, int32_t width) override;

    // The field collection changed: header and footer reload.
    void ColumnsChanged();

    // Keys and double clicks of the list.
    void ListKeyPress(fw::Object* sender, char& key);
    void ListDblClick(fw::Object* sender);
    void WMMakeGroupVisible(fw::Message& message);
    void WMHScroll(fw::Message& message);
    void SetHScrollRange();
    void SetHScrollPos();
    void PHResize(fw::Object* sender);
    void PFResize(fw::Object* sender);

private:
    // The hover timer in the controller's pool; removing forgets the handle.
    void AddHoverTimer();
    void RemoveHoverTimer();
    // Makes a line current: a data line through SetCurrentItem, a group line directly.
    void MoveToLine(int32_t line);

    // Toggles (or sets) a group line's expanded state, posts MakeGroupVisible when it is expanded now and
    // makes the group line current again.
    void ToggleGroupLine(int32_t line, int mode);
    // The widths ScaleColumnWidths measures on Canvas in its font for each view field of View (caption and
    // sort glyph, GlyphWidth in Canvas's pixels, then the widest text of its lines; a grouping column 10), -1
    // for an owner-drawn one.
    std::vector<int32_t> MeasureColumnWidths(TZivRVView& view, fw::Canvas& canvas, int32_t glyphWidth);
    // The pages of a print job that has started: bands, page header and footer lines, captions and lines.
    void PrintJob(fw::Printer& printer, bool selectedOnly);

    std::unique_ptr<TZivRVOptions> options_;
    std::unique_ptr<TZivRvPrintProps> printerProperties_;
    // Children: owned by the control as components.
    fw::Panel* headerPanel_ = nullptr;
    fw::Panel* footerPanel_ = nullptr;
    TZivRVListBox* listBox_ = nullptr;
    TZivRVHeader* header_ = nullptr;
    TZivRVFooter* footer_ = nullptr;
    fw::HintWindow* hintWindow_ = nullptr;

    bool autoCenter_ = false;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsNone;
    TZivAbstractStore* fieldWidthStore_ = nullptr;
    fw::Color groupColor_ = fw::clBtnFace;
    bool hideSelection_ = false;
    bool keySearch_ = false;
    int32_t keyTimeout_ = 1000;
    TZivScrollBars scrollBars_ = TZivScrollBars::ssVertical;
    bool hasVertBar_ = false;
    bool hasHorzBar_ = false;
    int32_t hPos_ = 0;
    int32_t hRange_ = 0;
    int32_t updateCount_ = 0;
    void* savedCurrentItem_ = nullptr;
    // Views selected so far (rvViewSelect notices): tells Loaded whether the base has just shown the view.
    uint32_t viewSelects_ = 0;
    std::string searchString_;
    uint32_t lastKeyTime_ = 0;
    int32_t hoverTimer_ = -1;
    bool hintSuppressed_ = false;
    fw::Point lastMousePos_;
    std::string widthSection_;
    bool printing_ = false;
    int32_t currentPrintPage_ = 0;
    std::vector<TRVNotifyEvent> notifications_;
    std::unique_ptr<fw::Font> savedFont_;
};

// The report view for rows that are plain pointers whose field values come from its events.
class TZivReportView : public TZivCustomReportView {
public:
    using TZivCustomReportView::TZivCustomReportView;

    void AddData(void* data) { AddDataPrim(data); }
    void ChangeData(void* data) { ChangeDataPrim(data); }
    void RemoveData(void* data) { RemoveDataPrim(data); }
    void Clear() { ClearIndex(); }
};

} // namespace kx::widgets
