#pragma once

#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/StringList.h"
#include "framework/Types.h"

#include <cstdint>
#include <memory>
#include <string>

// The calculator's paper tape: a scrolling owner-drawn list box above the display, one line per value,
// each value right-aligned with its operator mark in a column at the right, totals followed by a
// separator line. A new tape holds 30 blank lines; each line written removes one blank line while any is
// left, so lines appear at the bottom. Lines from MaxPaperCount on are drawn with their mark on red.
namespace kx::widgets {

class TZivCustomCalculator;

class TZivCalcTape {
public:
    // Owner is the calculator (the list box's parent); MarkWidth the length of the blank mark.
    TZivCalcTape(TZivCustomCalculator* owner, int32_t markWidth);
    ~TZivCalcTape();
    TZivCalcTape(const TZivCalcTape&) = delete;
    TZivCalcTape& operator=(const TZivCalcTape&) = delete;

    void ValidateListBox();
    void InitializeTape();
    void ClearTape();
    void Add(const std::string& s);
    void AddToTape(const std::string& value, const std::string& mark);
    void AddToTapeLeft(const std::string& s);
    void SpaceTape(char c);
    void DeleteFirst();
    void RefreshDisplays();
    int GetDisplayedItemCount();
    // Sets the top index so that the last line shows at the bottom.
    void ScrollToEnd();

    std::unique_ptr<fw::StringList> GetTape() const;
    void SetTape(const fw::StringList& lines);

    int32_t MaxPaperCount() const { return maxPaperCount_; }
    void SetMaxPaperCount(int32_t value) { maxPaperCount_ = value; }
    bool ShowTape() const { return showTape_; }
    void SetShowTape(bool value) { showTape_ = value; }
    int32_t WidthInChars() const { return widthInChars_; }
    void SetWidthInChars(int32_t value) { widthInChars_ = value; }
    int32_t MarkWidth() const { return markWidth_; }
    int32_t LineCount() const { return lineCount_; }
    bool Initialized() const { return initialized_; }
    void SetInitialized(bool value) { initialized_ = value; }

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int Height() const;
    void SetHeight(int value);
    int Width() const;
    void SetWidth(int value);
    fw::Color TapeColor() const;
    void SetTapeColor(fw::Color value);
    int Top();
    int TopIndex();
    void SetTopIndex(int value);
    void SetBounds(int left, int top, int width, int height);
    fw::Font& Font() { return *font_; }
    void SetFont(const fw::Font& font);

    // The list box, or null before its first use.
    fw::ListBox* ListBox() const { return listBox_; }

private:
    // The list box exists and (at design time) has its window.
    bool ListBoxUsable() const;
    void taOnDrawItem(fw::WinControl* control, int index, const fw::Rect& rect, uint32_t state);
    void taOnClick(fw::Object* sender);
    void taOnDblClick(fw::Object* sender);
    void taTapeFontChange(fw::Object* sender);

    TZivCustomCalculator* owner_;
    int32_t maxPaperCount_ = 9999;
    bool showTape_ = false;
    int32_t widthInChars_ = 0;
    bool visible_ = false;
    fw::ListBox* listBox_ = nullptr;
    fw::Color tapeColor_ = fw::clWindow;
    int height_ = 0;
    int32_t markWidth_;
    std::unique_ptr<fw::Font> font_;
    int32_t lineCount_ = 0;
    bool initialized_ = false;
    int width_ = 0;
};

} // namespace kx::widgets
