#pragma once

#include "app/widgets/lists/ZivListBox.h"
#include "framework/Bitmap.h"
#include "framework/ImageList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An owner-drawn list box whose items each carry a three-state check box (unchecked, checked, grayed) and,
// optionally, a glyph from an image list. A click on the box (or, without BoxClickOnly, anywhere on the
// item) and any character key move the item's state on: unchecked, checked (or grayed first with
// ThreeState), unchecked again; a grayed item becomes checked. The states and glyph indexes are kept per
// item and follow the items added and deleted through the list-box messages.
namespace kx::widgets {

enum class TZivCheckState : int32_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

enum class TZivCheckStyle : uint8_t { csCheck, csX };

using TZivStateChangeEvent =
    std::function<void(fw::Object* sender, int index, TZivCheckState oldState, TZivCheckState newState)>;

class TZivCheckList : public TZivCustomListBox {
public:
    explicit TZivCheckList(fw::Component* owner);
    ~TZivCheckList() override;

    // Indexes outside the items are ignored; below them the lists grow with unchecked (or -1) entries.
    void SetStates(int index, TZivCheckState state);
    // Unchecked outside the stored entries.
    TZivCheckState GetStates(int index) const;
    void SetGlyphIndex(int index, int glyph);
    // -1 outside the stored entries.
    int GetGlyphIndex(int index) const;
    // SetStates on every item, on the selected ones, on the others, in index order.
    void ChangeStateForAll(TZivCheckState state);
    void ChangeStateForSelected(TZivCheckState state);
    void ChangeStateForNotSelected(TZivCheckState state);
    // How many items hold State.
    int GetStateCount(TZivCheckState state);
    // The number of stored state entries (they grow as SetStates needs).
    int StoredStateCount() const { return static_cast<int>(states_.size()); }

    bool BoxClickOnly() const { return boxClickOnly_; }
    void SetBoxClickOnly(bool value) { boxClickOnly_ = value; }
    fw::Color BoxColor() const { return boxColor_; }
    void SetBoxColor(fw::Color color);
    int BoxMargin() const { return boxMargin_; }
    // Only a margin of at least 1 that leaves a box (row height minus twice the margin above 0) is taken.
    void SetBoxMargin(int margin);
    fw::Color CheckColor() const { return checkColor_; }
    void SetCheckColor(fw::Color color);
    TZivCheckStyle CheckStyle() const { return checkStyle_; }
    void SetCheckStyle(TZivCheckStyle style);
    // Not owned; the list hears when the image list changes or is freed.
    fw::ImageList* Glyphs() const { return glyphs_; }
    void SetGlyphs(fw::ImageList* glyphs);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool value);
    bool ThreeState() const { return threeState_; }
    void SetThreeState(bool value) { threeState_ = value; }
    // Whether the window class takes double clicks; a change re-creates the window.
    bool WantDblClicks() const { return wantDblClicks_; }
    void SetWantDblClicks(bool value);

    // The side of the box in a row: the row height less twice the margin, made odd.
    int BoxSide();
    // The state a click or key gives an item in State.
    TZivCheckState NextState(TZivCheckState state) const;

    void WndProc(fw::Message& message) override;

    TZivStateChangeEvent OnStateChange;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    void KeyPress(char& key) override;
    void DrawItem(int index, const fw::Rect& rect, uint32_t state) override;
    // The widest item plus 5 and room for the box (or the glyphs).
    void tlResetHorizontalExtent() override;
    virtual void DoOnStateChange(int index, TZivCheckState oldState, TZivCheckState newState);

private:
    void Refresh();
    void MouseDownOnItem(fw::Point p);
    void DrawBox(fw::Canvas& canvas, int side, bool grayed);
    void DrawMark(fw::Canvas& canvas, int side);

    std::vector<int32_t> states_;
    std::vector<int32_t> glyphIndexes_;
    std::unique_ptr<fw::Bitmap> grayPattern_;
    std::unique_ptr<fw::Bitmap> offscreen_;
    fw::ChangeLink glyphLink_;
    bool boxClickOnly_ = true;
    fw::Color boxColor_ = fw::clWhite;
    int boxMargin_ = 1;
    fw::Color checkColor_ = fw::clWindowText;
    TZivCheckStyle checkStyle_ = TZivCheckStyle::csCheck;
    fw::ImageList* glyphs_ = nullptr;
    bool showGlyphs_ = false;
    bool threeState_ = false;
    bool wantDblClicks_ = true;
};

} // namespace kx::widgets
