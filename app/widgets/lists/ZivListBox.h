#pragma once

#include "app/widgets/base/ZivAttachedLabel.h"
#include "framework/ListBox.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The set's list box: the framework's list box with tab stops given in average character widths of its
// font, an optional horizontal scroll bar as wide as the widest item, the link to the form's controller
// and an attached caption label.
namespace kx::widgets {

class TZivController;

class TZivCustomListBox : public fw::ListBox {
public:
    // The tables of applied tab stops hold this many; texts beyond them are kept but not applied.
    static constexpr int kMaxTabStops = 100;

    explicit TZivCustomListBox(fw::Component* owner);
    ~TZivCustomListBox() override;

    TZivController* Controller() const { return controller_; }
    // Links the list box to a controller (not owned) and hears when it is freed.
    void SetController(TZivController* controller);

    bool HorizontalScroll() const { return horizontalScroll_; }
    // A change re-creates the window (not while loading), which brings or removes the bar.
    void SetHorizontalScroll(bool value);

    TZivLabelInfo& LabelInfo() { return labelInfo_; }
    // The attached label; raises the framework's exception "Label not attached" when there is none.
    TZivAttachedLabel* GetAttachedLabel() const;
    // False: the label stands above the list box; true: below it.
    bool LabelBelow() const { return labelBelow_; }

    // Each text is a whole number of average character widths.
    const std::vector<std::string>& TabStops() const { return tabStops_; }
    // Every text must be a whole number, else EConvertError and the stops stay as they were; null clears.
    void SetTabStops(const std::vector<std::string>* texts);
    void SetTabStops(const std::vector<int>& stops);
    void ClearTabStops();
    // The stops last applied, in pixels and in dialog units.
    int AppliedTabStopCount() const { return appliedCount_; }
    const std::array<int32_t, kMaxTabStops>& TabStopsInPixels() const { return pixelStops_; }
    const std::array<int32_t, kMaxTabStops>& TabStopsInDialogUnits() const { return dialogStops_; }

    void ResetHorizontalScrollbar() { tlResetHorizontalExtent(); }

    std::string About() const;
    void SetAbout(const std::string&) {}

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    fw::NotifyEvent OnTabStopsChange;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    // Finds the controller as the set's entry controls do, makes the window and applies the tab stops.
    void CreateWnd() override;
    void Notification(fw::Component* component, fw::Operation operation) override;

    // Sets the horizontal extent to the widest item plus 5 pixels (only with HorizontalScroll).
    virtual void tlResetHorizontalExtent();
    // Raises OnTabStopsChange unless loading.
    virtual void DoOnTabStopsChagned();
    // The item's width in pixels on the list box's font, tabs expanded at the stops.
    int tlGetItemWidth(int index);
    // The widest item's width; 0 for an empty list.
    int WidestItem();
    // Applies the stops to the window (only while it exists) and recomputes the extent.
    void tlSetTabStops();
    virtual void PositionLabel();

private:
    void TabStopsChanged();
    void LabelAttach(bool value);

    TZivController* controller_ = nullptr;
    bool horizontalScroll_ = false;
    TZivLabelInfo labelInfo_;
    std::vector<std::string> tabStops_;
    std::array<int32_t, kMaxTabStops> pixelStops_{};
    std::array<int32_t, kMaxTabStops> dialogStops_{};
    int appliedCount_ = 0;
    bool labelBelow_ = false;
};

// The list box with its properties published.
class TZivListBox : public TZivCustomListBox {
public:
    using TZivCustomListBox::TZivCustomListBox;
};

} // namespace kx::widgets
