#pragma once

#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A bar of pages, each with a button that carries its caption: the buttons of the pages up to the active one
// stand at the top, the active page's area fills the space below them, and the buttons of the later pages
// stand at the bottom. A click on a page's button makes that page active. Each page is a control that holds
// the page's own controls, laid out inside it by their Align; only the active page is visible.
//
// The buttons span the client area's width, ButtonHeight high, each drawn as a raised button face (sunk while
// the left button is held on it) with its caption centred and its "&"-marked character underlined. A click
// is a press and a release on the same button; a press dragged off it clicks nothing. Alt with a caption's
// marked character (or the character alone when the focused control takes no characters) clicks that page's
// button; the page buttons hear it before the controls on the pages. A disabled bar greys its captions and
// takes no clicks.
//
// Changing the page: OnChanging is asked first (and may refuse), then the page changes and OnChange follows.
// The user's click, the accelerator and ClickPageButton do all three; SetActivePage in code only changes the
// page. A click on the active page's button does nothing.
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

    void WndProc(Message& message) override;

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
    // Makes Page active without asking OnChanging and without OnChange; a page of another bar (or null) is
    // ignored. When the page going out of sight holds the focus, the focus moves to the new page's first
    // control in tab order (the form, when the page has none).
    void SetActivePage(ButtonBarPage* page);
    // A user's click on the button of page Index: OnChanging, the change, OnChange. False when nothing
    // changed (refused, or the page was active already).
    bool ClickPageButton(int index);
    // The height of one page button (room for the font's characters, at least 22 pixels), and the rectangle
    // of a page's button in the bar's client area (empty for an index out of range).
    int ButtonHeight() const;
    Rect PageButtonRect(int index);

    int AnimationSteps() const { return animationSteps_; }
    void SetAnimationSteps(int steps) { animationSteps_ = steps; }
    int AnimationTime() const { return animationTime_; }
    void SetAnimationTime(int time) { animationTime_ = time; }

    void WndProc(Message& message) override;

    ButtonBarChangingEvent OnChanging;
    NotifyEvent OnChange;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void BoundsChanged(bool sizeChanged) override;

private:
    friend class ButtonBarPage;
    void AddPage(ButtonBarPage* page);
    void RemovePage(ButtonBarPage* page);
    // Places the pages: the active one in the area between the buttons, the others hidden.
    void LayoutPages();
    // The index of the page whose button holds the client point, or -1.
    int ButtonAt(int x, int y);
    // Whether the held button is shown sunk (the pointer is over it) changes.
    void SetPressedOver(bool over);

    std::vector<ButtonBarPage*> pages_;
    ButtonBarPage* active_ = nullptr;
    int animationSteps_ = 0;
    int animationTime_ = 0;
    // The page button the left button went down on (-1: none), and whether the pointer is still over it.
    int pressedIndex_ = -1;
    bool pressedOver_ = false;
};

} // namespace kx::fw
