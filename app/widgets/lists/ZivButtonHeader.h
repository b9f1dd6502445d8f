#pragma once

#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "framework/Bitmap.h"
#include "framework/ImageList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The button header: a one-row strip of sections, each a labelled button with its own width. A click on a
// section selects it (as a radio group, as push buttons, or without a visual state), Alt with a section's
// accelerator letter selects it too, and the divider at a section's right edge can be dragged to resize it.
// The strip is composed in an off-screen bitmap and copied to the window in one piece.
namespace kx::widgets {

class TZivButtonHeader;

enum class TZivSectionAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TZivBHDrawingStyle : uint8_t { bhsDefault, bhsThin, bhsFlat, bhsEtched };
enum class TZivButtonHeaderStyle : uint8_t { bhsNone, bhsRadio, bhsButton };

// Sender, the section's index and its width.
using TSectionNotifyEvent = std::function<void(fw::Object* sender, int32_t section, int32_t width)>;
// Sender, the canvas the caption is about to be drawn on, and the section's index.
using TZivTextAttrEvent = std::function<void(fw::Object* sender, fw::Canvas& canvas, int32_t index)>;

class TZivButtonHeaderSection : public TZivCollectible {
public:
    explicit TZivButtonHeaderSection(fw::Component* owner);

    TZivSectionAlignment Alignment() const { return alignment_; }
    void SetAlignment(TZivSectionAlignment value);
    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool value) { allowResize_ = value; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t value);
    int32_t Width() const { return width_; }
    // Widths below 0 are taken as 0.
    void SetWidth(int32_t value);

    // Where the header last painted the section (client coordinates), and what it showed of the caption there
    // (cut short with "..." when the section was too narrow for it).
    const fw::Rect& PaintRect() const { return paintRect_; }
    const std::string& ShownCaption() const { return shownCaption_; }

    std::string ClassName() const override { return "TZivButtonHeaderSection"; }
    std::string GetBaseName() const override;
    // "Class: caption", or "Class: name" while the caption is empty.
    std::string GetDisplayText() const override;
    // Tells the collection and repaints the header the section belongs to.
    void Changed() override;
    // Copies the alignment, resizability, caption, image and width of another section.
    void Assign(const fw::Persistent& source) override;

private:
    friend class TZivButtonHeader;
    TZivButtonHeader* Header() const;

    TZivSectionAlignment alignment_ = TZivSectionAlignment::taLeftJustify;
    bool allowResize_ = true;
    std::string caption_;
    int32_t imageIndex_ = -1;
    int32_t width_ = 75;
    fw::Rect paintRect_;
    std::string shownCaption_;
};

class TZivButtonHeader : public TZivCustomControl {
public:
    explicit TZivButtonHeader(fw::Component* owner);
    ~TZivButtonHeader() override;

    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool value) { allowResize_ = value; }
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle value);
    TZivBHDrawingStyle DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TZivBHDrawingStyle value);
    fw::ImageList* Images() const { return images_; }
    void SetImages(fw::ImageList* value);
    int32_t ItemIndex() const { return itemIndex_; }
    // A different index below the section count (-1 for none) is stored and reported as a click.
    void SetItemIndex(int32_t value);
    TZivCollection& Sections() { return sections_; }
    const TZivCollection& Sections() const { return sections_; }
    TZivButtonHeaderStyle Style() const { return style_; }
    void SetStyle(TZivButtonHeaderStyle value);
    int32_t TextMargin() const { return textMargin_; }
    // Values below 0 are ignored.
    void SetTextMargin(int32_t value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    // The section at Index; null outside the sections.
    TZivButtonHeaderSection* GetSection(int index) const;
    // Copies Section into the section at Index (nothing outside the sections).
    void SetSection(int index, const TZivButtonHeaderSection& section);
    int GetSectionCount() const { return sections_.GetCount(); }
    // A section's stored width; the last section fills the rest of the client width. 0 outside the sections.
    int GetWidth(int index) const;
    // The section whose divider the pointer is on while resizing is armed, else -1.
    int GetResizeSection() const { return resizing_ ? resizeSection_ : -1; }
    // The pressed section of the push-button style, -1 for none.
    int PressedSection() const { return pressed_; }

    void WndProc(fw::Message& message) override;

    // OnClick (the control's own event) reports the clicks that DoOnClick decides on.
    TSectionNotifyEvent OnSizing;
    TSectionNotifyEvent OnSized;
    TZivTextAttrEvent OnChangeTextAttr;

protected:
    void Notification(fw::Component* component, fw::Operation operation) override;
    void CreateParams(fw::CreateParamsRec& params) override;
    void Paint() override;
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;
    void MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;

    // Repaints the header and raises OnClick.
    virtual void DoOnClick();
    virtual void DoOnChangeTextAttr(fw::Canvas& canvas, int32_t index);
    virtual void DoOnSized(int32_t section, int32_t width);
    virtual void DoOnSizing(int32_t section, int32_t width);

private:
    // The right divider of a section as the mouse sees it: 2 + the widths up to and including it.
    int RightDivider(int index) const;
    void SetCursorMessage(fw::Message& message);
    void DialogChar(fw::Message& message);
    void PaintSection(fw::Canvas& canvas, int index, const fw::Rect& r, bool exists);
    void DrawEtchedLines(fw::Canvas& canvas, int index, const fw::Rect& r, bool exists);

    TZivCollection sections_;
    bool allowResize_ = true;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsNone;
    TZivBHDrawingStyle drawingStyle_ = TZivBHDrawingStyle::bhsDefault;
    fw::ImageList* images_ = nullptr;
    fw::ChangeLink imageLink_;
    int32_t itemIndex_ = 0;
    TZivButtonHeaderStyle style_ = TZivButtonHeaderStyle::bhsRadio;
    int32_t textMargin_ = 0;
    bool wordWrap_ = false;

    bool resizing_ = false;
    int resizeSection_ = 0;
    int grabOffset_ = 0;
    int pressed_ = -1;
    bool handled_ = false;
    // The pointer's screen position at the last hit test.
    fw::Point lastPos_;
    std::unique_ptr<fw::Bitmap> bitmap_;
};

} // namespace kx::widgets
