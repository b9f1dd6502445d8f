#pragma once

#include "app/widgets/base/ZivAttachedLabel.h"
#include "framework/Bitmap.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The set's single-line edits.
//
// TZivCustomEdit is the framework's edit with the set's attached caption label (LabelInfo, a label the
// form owns, standing above the edit and following it) and the link to the form's controller, which it
// finds when its window is made (none at run time raises ENoControllerAssigned). The label it makes when
// LabelInfo turns visible does not size itself to its caption. TZivEdit publishes it.
//
// TZivEdPopup is an edit with a small picture button inside its right edge. The button (or a key, in a
// descendant) opens a popup that belongs to the descendant; PopupOpen marks the popup open and PopupClose
// marks it closed, and each posts itself a message that raises OnPopupOpen or OnPopupClose once the
// operation that opened or closed the popup has finished. While a popup is open, Enter and Escape close
// it (and go no further: the form's default and cancel buttons do not see them) and the other dialog keys
// (Tab, the arrows the edit does not take) are swallowed.
//
// The button is placed after every size change once the window exists, by the border:
//   ShowButton false             -> width and height 0 (it cannot be clicked);
//   no border                    -> left = Width - w, top 0, height = client height;
//   single border, 3-D look      -> left = Width - w - 4, top 0, height = client height;
//   single border, flat          -> left = Width - w - 1, top 1, height = client height - 2;
// where w = GetButtonWidth: the width of a vertical scroll bar, or the glyph's width + 4 when the glyph is
// not empty and that is wider. The text keeps clear of the button.
namespace kx::widgets {

class TZivController;
class TZivEdPopup;

// Messages the popup edit posts itself after its popup opened or closed.
constexpr uint32_t ZM_POPUPCLOSED = 1124;
constexpr uint32_t ZM_POPUPOPENED = 1125;

class TZivCustomEdit : public fw::CustomEdit {
public:
    explicit TZivCustomEdit(fw::Component* owner);
    ~TZivCustomEdit() override;

    std::string About() const;
    void SetAbout(const std::string&) {}

    TZivController* Controller() const { return controller_; }
    // Links the edit to a controller (not owned) and hears when it is freed.
    virtual void SetController(TZivController* controller);
    bool ControllerAssigned() const { return controller_ != nullptr; }

    TZivLabelInfo& LabelInfo() { return *labelInfo_; }
    const TZivLabelInfo& LabelInfo() const { return *labelInfo_; }
    // The attached label; raises the framework's exception "Label not attached" when there is none.
    TZivAttachedLabel* GetAttachedLabel() const;
    TZivAttachedLabel* AttachedLabel() const { return GetAttachedLabel(); }

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

protected:
    // Finds the controller (see SetController), then makes the window.
    void CreateWnd() override;
    void Notification(fw::Component* component, fw::Operation operation) override;

    // LabelInfo's attach notice: makes the label (true, with automatic sizing off) or frees it (false).
    virtual void LabelAttach(fw::Object* sender, bool value);
    // LabelInfo's change notice: re-places the label.
    virtual void LabelChange(fw::Object* sender);
    // Puts the label at the stored offsets from the edit, keeping its size.
    virtual void PositionLabel();

private:
    TZivController* controller_ = nullptr;
    std::unique_ptr<TZivLabelInfo> labelInfo_;
    // Where the label stands: always 0, above the edit.
    uint8_t labelPlacement_ = 0;
};

class TZivEdit : public TZivCustomEdit {
public:
    using TZivCustomEdit::TZivCustomEdit;
};

// The picture button inside a popup edit: a click opens its edit's popup. It never holds the focus: a
// press on it focuses its edit instead, so that the keys the edit takes while its popup is open (Enter and
// Escape closing it) reach the edit and not the button or the form.
class TZivEdButton : public fw::GlyphButton {
public:
    explicit TZivEdButton(fw::Component* owner);
    void Click() override;
    void SetFocus() override;
};

enum class TZivPopupAnchor : uint8_t { paLeft, paRight };

using TZivPopupEvent = std::function<void(fw::Object* sender)>;

class TZivEdPopup : public TZivCustomEdit {
public:
    explicit TZivEdPopup(fw::Component* owner);
    ~TZivEdPopup() override;

    // 0 when ShowButton is false; otherwise the width of a vertical scroll bar, or the glyph's width + 4
    // when the glyph is not empty and that is wider.
    int GetButtonWidth();
    // The glyph (made empty on first use when missing).
    fw::Bitmap& GetButtonGlyph();
    fw::Bitmap& ButtonGlyph() { return GetButtonGlyph(); }
    // Copies Value into the glyph (null: an empty glyph), tells GlyphChanged, shows it on the button and
    // places the button again.
    void SetButtonGlyph(const fw::Bitmap* value);
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool value);
    TZivPopupAnchor PopupAnchor() const { return popupAnchor_; }
    void SetPopupAnchor(TZivPopupAnchor value) { popupAnchor_ = value; }
    // A popup is open.
    bool PopupActive() const { return popupActive_; }
    // The button inside the edit.
    TZivEdButton& Button() const { return *button_; }

    // Marks the popup open and posts the opening notice (OnPopupOpen follows).
    virtual void PopupOpen();
    // Marks the popup closed and posts the closing notice (OnPopupClose follows).
    virtual void PopupClose(fw::Object* sender);

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    TZivPopupEvent OnPopupClose;
    TZivPopupEvent OnPopupOpen;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void Loaded() override;
    // Whether the button takes clicks: not while the edit is read-only.
    virtual bool GetButtonEnabled();
    // The glyph changed (the base does nothing).
    virtual void GlyphChanged();

private:
    // Places the button by the border style and keeps the text clear of it.
    void PlaceButton();

    // Owned (freed first by the destructor).
    TZivEdButton* button_ = nullptr;
    std::unique_ptr<fw::Bitmap> glyph_;
    bool popupActive_ = false;
    TZivPopupAnchor popupAnchor_ = TZivPopupAnchor::paLeft;
    bool showButton_ = true;
};

} // namespace kx::widgets
