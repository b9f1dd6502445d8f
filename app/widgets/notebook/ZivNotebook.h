#pragma once

#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/Zivcmd.h"
#include "framework/Cursors.h"
#include "framework/Font.h"
#include "framework/Resources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The notebook: a container that holds an ordered collection of tab pages, shows one of them (the active
// page) and draws one tab per page along one of its edges, in one or more rows. Pages are switched by a
// click on a tab, by the arrow, Home and End commands of the form's controller, by a page caption's
// accelerator, or in code; OnPageChange may refuse a switch and OnPageChanged follows one that happened.
//
// The code is spread over three sources: ZivNotebook.cpp (pages, switching, events, fonts and colours),
// ZivNotebookPaint.cpp (tab layout, page bounds and painting) and ZivNotebookInput.cpp (keys, accelerators,
// mouse, focus and hit testing).
namespace kx::widgets {

class TZivNotebook;

enum class TZivTabOrientation : uint8_t { toTop, toRight, toBottom, toLeft };

// Tabs along the right or left edge, whose captions are drawn turned.
inline bool SideTabs(TZivTabOrientation orientation) {
    return orientation == TZivTabOrientation::toRight || orientation == TZivTabOrientation::toLeft;
}

// Sender, the page's index, its caption, the text rectangle of its tab, whether the tab is drawn enabled
// and whether it is the active page's tab.
using TDrawTabEvent = std::function<void(fw::Object* sender, int32_t index, const std::string& title, const fw::Rect& r,
                                         bool enabled, bool active)>;
using TMouseOverTabEvent = std::function<void(fw::Object* sender, int32_t index)>;
// Sender, the index of the page about to be shown, and whether the switch may happen (true on entry).
using TPageChangeEvent = std::function<void(fw::Object* sender, int32_t index, bool& allowChange)>;
using TPageChangedEvent = std::function<void(fw::Object* sender, int32_t index)>;
using TTabClickEvent = std::function<void(fw::Object* sender, int32_t index)>;

// A page of a notebook: a windowed control that holds other controls. Its owner is the notebook, which is
// also its parent window. Caption, Enabled, Font, ParentFont and Hint are the control's own.
class TZivTabPage : public TZivCollectibleControl {
public:
    explicit TZivTabPage(fw::Component* owner);
    ~TZivTabPage() override;

    bool PageVisible() const { return pageVisible_; }
    void SetPageVisible(bool value);
    fw::Color TabColor() const { return tabColor_; }
    void SetTabColor(fw::Color value);
    fw::Color TextColor() const { return textColor_; }
    void SetTextColor(fw::Color value);

    // The page's own bounds.
    int tpGetLeft() const { return Left(); }
    int tpGetTop() const { return Top(); }
    int tpGetWidth() const { return Width(); }
    int tpGetHeight() const { return Height(); }

    // Where the last paint put the page's tab (notebook client coordinates).
    const fw::Rect& TabRect() const { return tabRect_; }
    // The tab's width and row as the last layout left them.
    int TabWidth() const { return tabWidth_; }
    int TabRow() const { return tabRow_; }
    TZivNotebook* Notebook() const { return notebook_; }

    std::string ClassName() const override { return "TZivTabPage"; }
    // "Page": the stem of generated page names.
    std::string GetBaseName() const override;
    // "Caption: TZivTabPage", the component name standing in for an empty caption.
    std::string GetDisplayText() const override;

    void WndProc(fw::Message& message) override;

private:
    friend class TZivNotebook;

    TZivNotebook* notebook_ = nullptr;
    bool pageVisible_ = true;
    fw::Color tabColor_ = fw::clBtnFace;
    fw::Color textColor_ = fw::clBtnText;
    fw::Rect tabRect_;
    int tabWidth_ = 65;
    int tabRow_ = 0;
};

class TZivNotebook : public TZivCustomControlEx {
public:
    explicit TZivNotebook(fw::Component* owner);
    ~TZivNotebook() override;

    // --- Properties ---
    fw::Font& ActiveTabFont() { return *activeTabFont_; }
    // Copies Value into the active tab's font.
    void SetActiveTabFont(const fw::Font& value);
    bool ConserveResources() const { return conserveResources_; }
    void SetConserveResources(bool value);
    int32_t DefaultPageIndex() const { return defaultPageIndex_; }
    void SetDefaultPageIndex(int32_t value) { defaultPageIndex_ = value; }
    fw::Color HighlightColor() const { return highlightColor_; }
    void SetHighlightColor(fw::Color value);
    bool OldStyle() const { return oldStyle_; }
    void SetOldStyle(bool value);
    int32_t PageIndex() const { return pageIndex_; }
    void SetPageIndex(int32_t value);
    TZivCollection& PageCollection() { return pageCollection_; }
    const TZivCollection& PageCollection() const { return pageCollection_; }
    bool PageUsesTabColor() const { return pageUsesTabColor_; }
    void SetPageUsesTabColor(bool value);
    fw::Color ShadowColor() const { return shadowColor_; }
    void SetShadowColor(fw::Color value);
    bool ShadowedText() const { return shadowedText_; }
    void SetShadowedText(bool value);
    bool TabAutoHeight() const { return tabAutoHeight_; }
    void SetTabAutoHeight(bool value);
    int32_t TabHeight() const { return tabHeight_; }
    void SetTabHeight(int32_t value);
    TZivTabOrientation TabOrientation() const { return tabOrientation_; }
    void SetTabOrientation(TZivTabOrientation value);
    int32_t TabRowCount() const { return tabRowCount_; }
    void SetTabRowCount(int32_t value);
    fw::Color TextShadowColor() const { return textShadowColor_; }
    void SetTextShadowColor(fw::Color value);
    bool TabUseDefaultColor() const { return tabUseDefaultColor_; }
    void SetTabUseDefaultColor(bool value);
    bool UseActiveTabFont() const { return useActiveTabFont_; }
    void SetUseActiveTabFont(bool value);

    TDrawTabEvent OnDrawTab;
    TMouseOverTabEvent OnMouseOverTab;
    TPageChangeEvent OnPageChange;
    TPageChangedEvent OnPageChanged;
    TTabClickEvent OnTabClick;
    TUserCommandEvent OnUserCommand;

    // --- Pages ---
    // The page at Index, or null outside the collection.
    TZivTabPage* GetPage(int index) const;
    TZivTabPage* Pages(int index) const { return GetPage(index); }
    int GetPageCount() const;
    // The tab rectangle of the last paint; all zero outside the collection.
    fw::Rect GetTabRect(int index) const;
    // Inside the collection, enabled and PageVisible (only the range is tested in design).
    bool IsValid(int index) const;
    // The next (previous) valid index after (before) Index, cyclic; -1 when no other valid page exists.
    int NextValidIndex(int index) const;
    int PrevValidIndex(int index) const;
    void NextPage();
    void PrevPage();
    // The first page whose caption (byCaption) or component name equals S, case ignored; -1 for none.
    int IndexOf(const std::string& s, bool byCaption) const;
    int PageNameToIndex(const std::string& s) const { return IndexOf(s, true); }
    void InsertPage(const std::string& caption, int index);
    void DeletePage(int index);
    // Marks the page's tab, widened by 5 pixels towards the page, for repainting.
    void InvalidateTab(int index);
    // How many tabs the last layout put in Row (PageVisible pages only, except in design).
    int TabsInRow(int row) const;
    void BeginUpdate();
    void EndUpdate();
    // Makes the window of every page now.
    void ForcePageHandles();
    // The active page's client size; 0 when PageIndex is not valid.
    int GetClientHeight() const;
    int GetClientWidth() const;
    // The notebook's own tab colour: recolours the active page's tab.
    void SetTabColor(fw::Color value);
    // Selects Control first when it is one of the pages, then shows it.
    void ShowControl(fw::Control* control);
    // Scales the tab height and the active tab's font by M / D.
    void ChangeScale(int m, int d);

    // --- Layout and painting ---
    // Tab widths, rows and (with TabAutoHeight) the tab height.
    void tabCalcTabInfo();
    // Puts every page at the bounds the layout gives.
    void tabAdjustPageSize();
    // The text rectangle of a tab (also handed to OnDrawTab).
    fw::Rect tabGetTabRect(int index) const;
    // Rows after the last layout; the row holding the active tab; row count - 1.
    int RowCount() const { return rowCount_; }
    int ActiveRow() const { return activeRow_; }
    int LastRow() const { return lastRow_; }
    // Set by key commands and left button presses (the window already had the focus).
    bool FocusCue() const { return focusCue_; }

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

protected:
    void Loaded() override;
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void Paint() override;
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;

    virtual bool DoOnDrawTab(int index, const std::string& title, bool enabled, bool active);
    virtual void DoOnMouseOverTab(int index);
    virtual void DoOnPageChange(int index, bool& allowChange);
    virtual void DoOnPageChanged(int index);
    virtual void DoOnTabClick(int index);
    virtual void DoOnUserCommand(uint16_t command);

private:
    friend class TZivTabPage;

    // ZivNotebook.cpp
    void tabFontChanged(fw::Object* sender);
    void tabCollectionChanged(fw::Object* sender);
    void tabCollectionItemSelected(fw::Object* sender, int32_t index);
    void tabGetEditorCaption(std::string& caption);
    // Font and colour messages of the notebook.
    void CMFontChanged(fw::Message& message);
    void CMColorChanged(fw::Message& message);
    void CMParentColorChanged(fw::Message& message);
    // Hides the page; under ConserveResources at run time also destroys its window.
    void HidePage(TZivTabPage* page);
    // Writes Color with the colour-sync flag up.
    void SyncColor(fw::Color color);
    // Whether Font draws turned on its side: the canvas text metrics carry the TrueType bit.
    virtual bool IsTrueTypeFont(const fw::Font& font);
    // Raises EInvalidTabFont for a font that cannot be turned, when the tabs stand on a side; in design
    // the font's name becomes "Arial" instead. FromFontChange: the name is changed before the raise.
    void CheckTabFont(fw::Font& font, bool fromFontChange);
    // Lays the tabs out again and re-applies the current bounds (which resizes the pages).
    void Relayout();

    // ZivNotebookPaint.cpp
    void tabPaintTopTabs(fw::Canvas& canvas);
    void tabPaintBottomTabs(fw::Canvas& canvas);
    void tabPaintLeftTabs(fw::Canvas& canvas);
    void tabPaintRightTabs(fw::Canvas& canvas);
    void tabDrawFocusRect(fw::Canvas& canvas, int index);
    // The page has a tab: PageVisible, or any page at design time.
    bool tabCounts(const TZivTabPage* page) const;
    // The canvas captions are measured on: the window's, or an off-screen one before there is a window.
    fw::Canvas& tabMeasureCanvas();
    // The width of a caption as shown (accelerator markers removed) in Font, set on Canvas.
    int tabTextWidth(fw::Canvas& canvas, const fw::Font& font, const std::string& caption);
    // The sum of the tab widths of the row's tabs.
    int tabRowWidth(int row) const;
    // Font (turned for side tabs) with Color as the canvas font.
    void tabSetTabFont(fw::Canvas& canvas, const fw::Font& font, fw::Color color);
    // The ring around the area the pages take.
    fw::Rect tabPageFrame() const;
    // The strip, the page frame, the rows and the active tab, for any orientation.
    void tabPaintTabs(fw::Canvas& canvas);
    void tabDrawEdgeLine(fw::Canvas& canvas, fw::Point point, bool first);
    void tabDrawTab(fw::Canvas& canvas, int index, const fw::Rect& extended, const fw::Rect& tab, int v, bool active);

    // ZivNotebookInput.cpp
    void WMKeyDown(fw::Message& message);
    void CMDialogChar(fw::Message& message);
    void WMMouseActivate(fw::Message& message);
    void WMSetFocus(fw::Message& message);
    void WMKillFocus(fw::Message& message);
    void WMGetDlgCode(fw::Message& message);
    void WMNCHitTest(fw::Message& message);
    void CMDesignHitTest(fw::Message& message);
    void WMSetCursor(fw::Message& message);
    // Where the other-row key command presses: inside the tab of the row behind the active tab.
    fw::Point OtherRowPoint() const;

    std::unique_ptr<fw::Font> activeTabFont_;
    bool conserveResources_ = false;
    int32_t defaultPageIndex_ = 0;
    fw::Color highlightColor_ = fw::clBtnHighlight;
    bool oldStyle_ = false;
    int32_t pageIndex_ = 0;
    TZivCollection pageCollection_;
    bool pageUsesTabColor_ = true;
    fw::Color shadowColor_ = fw::clBtnShadow;
    bool shadowedText_ = false;
    bool tabAutoHeight_ = true;
    int32_t tabHeight_ = 20;
    TZivTabOrientation tabOrientation_ = TZivTabOrientation::toTop;
    int32_t tabRowCount_ = 0;
    fw::Color textShadowColor_ = fw::clBtnShadow;
    bool tabUseDefaultColor_ = true;
    bool useActiveTabFont_ = true;

    int rowCount_ = 0;
    int activeRow_ = 0;
    int lastRow_ = -1;
    bool changing_ = false;
    bool colorSync_ = false;
    bool overTab_ = false;
    fw::Point lastHitTest_;
    fw::CursorHandle tabCursor_ = 0;
    bool focusCue_ = false;
};

} // namespace kx::widgets
