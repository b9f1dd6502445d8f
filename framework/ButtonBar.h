#pragma once

#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A bar of pages, each with a button that carries its caption: the buttons of the pages up to the active one
// stand at the top, the active page's area fills the space below them, and the buttons of the later pages
// stand at the bottom. A click on a page's button makes that page active. Each page is a control that holds
// the page's own controls, laid out inside it by their Align.
//
// Changing the page: OnChanging is asked first (and may refuse), then the page changes and OnChange follows.
// The user's click and ClickPageButton do both; SetActivePage in code only changes the page.
//
// AnimationSteps and AnimationTime (how a page change was animated) are kept and otherwise ignored: pages
// change at once.
namespace kx::fw {

class ButtonBar;

class ButtonBarPage : public CustomControl {
public:
    // A page of Bar, after its last page.
    explicit ButtonBarPage(ButtonBar* bar);
    ~ButtonBarPage() override;

    ButtonBar* Bar() const { return bar_; }
    // The caller's number for the page.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    int PageIndex() const;

protected:
    void Paint() override;

private:
    friend class ButtonBar;
    ButtonBar* bar_;
    int tag_ = 0;
};

using ButtonBarChangingEvent = std::function<void(Object* sender, ButtonBarPage* newPage, bool& allowChange)>;

class ButtonBar : public CustomControl {
public:
    explicit ButtonBar(Component* owner);
    ~ButtonBar() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    ButtonBarPage* Page(int index) const;
    ButtonBarPage* ActivePage() const { return active_; }
    // Makes Page active without asking OnChanging and without OnChange.
    void SetActivePage(ButtonBarPage* page);
    // A user's click on the button of page Index: OnChanging, the change, OnChange. False when nothing
    // changed (refused, or the page was active already).
    bool ClickPageButton(int index);
    // The height of one page button, and the rectangle of a page's button in the bar's client area.
    int ButtonHeight() const;
    Rect PageButtonRect(int index);

    int AnimationSteps() const { return animationSteps_; }
    void SetAnimationSteps(int steps) { animationSteps_ = steps; }
    int AnimationTime() const { return animationTime_; }
    void SetAnimationTime(int time) { animationTime_ = time; }

    ButtonBarChangingEvent OnChanging;
    NotifyEvent OnChange;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void BoundsChanged(bool sizeChanged) override;

private:
    friend class ButtonBarPage;
    void AddPage(ButtonBarPage* page);
    void RemovePage(ButtonBarPage* page);
    // Places the pages: the active one in the area between the buttons, the others hidden.
    void LayoutPages();

    std::vector<ButtonBarPage*> pages_;
    ButtonBarPage* active_ = nullptr;
    int animationSteps_ = 0;
    int animationTime_ = 0;
};

} // namespace kx::fw
