/*
 * Keeps a strip of resizable sections and turns window messages into selection, clicks and divider
 * drags. A hit test stores the pointer position, and the set-cursor message that follows uses it
 * to decide whether a divider is under the pointer. That decision, held in resizing_,
 * resizeSection_ and grabOffset_, steers the mouse methods: press, move and release either drag
 * the divider or pick a section. Section setters report real changes through Changed, which
 * repaints the owning header.
 */
#include "app/widgets/lists/ZivButtonHeader.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/SystemMetrics.h"
#include "framework/Text.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cstdint>

namespace kx::widgets {

namespace {

// The pointer counts as on a divider within this many pixels of it.
constexpr int kDividerReach = 4;

// Sums of section widths are worked out in 64 bits and kept within 32: widths near the 32-bit limit would
// otherwise overflow.
int SaturatingSum(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- Sections ----

TZivButtonHeaderSection::TZivButtonHeaderSection(fw::Component* owner) : TZivCollectible(owner) {}

// Null when the owner is not a button header, so callers must test the result.
TZivButtonHeader* TZivButtonHeaderSection::Header() const {
    return dynamic_cast<TZivButtonHeader*>(Owner());
}

void TZivButtonHeaderSection::SetAlignment(TZivSectionAlignment value) {
    if (value != alignment_) {
        alignment_ = value;
        Changed();
    }
}

void TZivButtonHeaderSection::SetCaption(const std::string& value) {
    if (value != caption_) {
        caption_ = value;
        Changed();
    }
}

void TZivButtonHeaderSection::SetImageIndex(int32_t value) {
    if (value != imageIndex_) {
        imageIndex_ = value;
        Changed();
    }
}

void TZivButtonHeaderSection::SetWidth(int32_t value) {
    value = std::max(value, 0);
    if (value != width_) {
        width_ = value;
        Changed();
    }
}

std::string TZivButtonHeaderSection::GetBaseName() const {
    return GetZivStr(30325);
}

std::string TZivButtonHeaderSection::GetDisplayText() const {
    if (!caption_.empty()) {
        // Shown as a user reads it: the accelerator marks left out.
        return ClassName() + ": " + fw::WithoutAccelMarks(caption_);
    }
    return ClassName() + ": " + Name();
}

void TZivButtonHeaderSection::Changed() {
    TZivCollectible::Changed();
    if (auto* header = Header()) {
        header->Invalidate();
    }
}

// The fields are written directly rather than through the setters, so the whole copy gives one
// Changed call. The paint rectangle and shown caption stay as they are, because they describe this
// section's own last painting.
void TZivButtonHeaderSection::Assign(const fw::Persistent& source) {
    const auto* other = dynamic_cast<const TZivButtonHeaderSection*>(&source);
    if (!other) {
        TZivCollectible::Assign(source);
        return;
    }
    alignment_ = other->alignment_;
    allowResize_ = other->allowResize_;
    caption_ = other->caption_;
    imageIndex_ = other->imageIndex_;
    width_ = other->width_;
    Changed();
}

// ---- The header ----

TZivButtonHeader::TZivButtonHeader(fw::Component* owner)
    : TZivCustomControl(owner), sections_(this, ItemClassOf<TZivButtonHeaderSection>()) {
    // Opaque: the strip covers its whole area. The clicks are decided by the header's own press and
    // release logic, so the control's plain click handling is left out.
    SetControlStyle((ControlStyle() | fw::csOpaque) & ~fw::csClickEvents);
    SetBounds(Left(), Top(), 250, 20);
    sections_.OnChanged = [this](fw::Object*) { Invalidate(); };
    sections_.OnGetEditorCaption = [](std::string& caption) { caption = GetZivStr(30320); };
    imageLink_.OnChange = [this](fw::Object*) { Invalidate(); };
}

TZivButtonHeader::~TZivButtonHeader() {
    // The link is a member of this header, so the image list must let go of it before it is
    // destroyed.
    if (images_) {
        images_->UnRegisterChanges(imageLink_);
    }
}

TZivButtonHeaderSection* TZivButtonHeader::GetSection(int index) const {
    if (index < 0 || index >= sections_.GetCount()) {
        return nullptr;
    }
    return dynamic_cast<TZivButtonHeaderSection*>(sections_.GetItem(index));
}

void TZivButtonHeader::SetSection(int index, const TZivButtonHeaderSection& section) {
    if (index >= 0 && index < sections_.GetCount()) {
        sections_.SetItem(index, section);
    }
}

// The last section's stored width is ignored here. With a client width of 250 and three sections
// of 75, indexes 0 and 1 give 75 and index 2 gives 250 - 150 = 100. The result falls below 0 when
// the other sections are together wider than the client area.
int TZivButtonHeader::GetWidth(int index) const {
    const int count = sections_.GetCount();
    if (index < 0 || index >= count) {
        return 0;
    }
    if (index < count - 1) {
        return GetSection(index)->Width();
    }
    int64_t others = 0;
    for (int i = 0; i < count - 1; ++i) {
        others += GetSection(i)->Width();
    }
    return SaturatingSum(ClientWidth() - others);
}

// With two sections of 75 the dividers are at 77 and 152. The last section counts with its stored
// width, unlike in GetWidth. An index past the end gives the sum over the existing sections.
int TZivButtonHeader::RightDivider(int index) const {
    int64_t right = 2;
    for (int i = 0; i <= index && i < sections_.GetCount(); ++i) {
        right += GetSection(i)->Width();
    }
    return SaturatingSum(right);
}

void TZivButtonHeader::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        // The border is a window style set in CreateParams, so it takes a new window to show the
        // change.
        RecreateWnd();
    }
}

void TZivButtonHeader::SetDrawingStyle(TZivBHDrawingStyle value) {
    drawingStyle_ = value;
    Repaint();
}

// The old list is let go before the new one is taken, so the link is never registered with two
// lists and setting the same list again leaves it registered once. Null simply detaches.
void TZivButtonHeader::SetImages(fw::ImageList* value) {
    if (images_) {
        images_->UnRegisterChanges(imageLink_);
        images_->RemoveFreeNotification(this);
    }
    images_ = value;
    if (images_) {
        images_->RegisterChanges(imageLink_);
        images_->FreeNotification(this);
    }
    Repaint();
}

// With three sections, -1 to 2 are accepted and other values are ignored. Setting the current
// index again raises no click.
void TZivButtonHeader::SetItemIndex(int32_t value) {
    if (value != itemIndex_ && value >= -1 && value < sections_.GetCount()) {
        itemIndex_ = value;
        DoOnClick();
    }
}

void TZivButtonHeader::SetStyle(TZivButtonHeaderStyle value) {
    if (value != style_) {
        style_ = value;
        Repaint();
    }
}

void TZivButtonHeader::SetTextMargin(int32_t value) {
    if (value >= 0 && value != textMargin_) {
        textMargin_ = value;
        Repaint();
    }
}

void TZivButtonHeader::SetWordWrap(bool value) {
    if (value != wordWrap_) {
        wordWrap_ = value;
        Repaint();
    }
}

void TZivButtonHeader::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == images_) {
        // The list is going: its links are already cut, so only forget it.
        images_ = nullptr;
        Invalidate();
    }
}

void TZivButtonHeader::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControl::CreateParams(params);
    if (borderStyle_ == fw::BorderStyle::bsSingle) {
        if (fw::NewStyleControls() && Ctl3D()) {
            params.ExStyle |= fw::WS_EX_CLIENTEDGE;
        } else {
            params.Style |= fw::WS_BORDER;
        }
    }
}

void TZivButtonHeader::DoOnClick() {
    Invalidate();
    if (OnClick) {
        OnClick(this);
    }
}

void TZivButtonHeader::DoOnChangeTextAttr(fw::Canvas& canvas, int32_t index) {
    if (OnChangeTextAttr) {
        OnChangeTextAttr(this, canvas, index);
    }
}

void TZivButtonHeader::DoOnSized(int32_t section, int32_t width) {
    if (OnSized) {
        OnSized(this, section, width);
    }
}

void TZivButtonHeader::DoOnSizing(int32_t section, int32_t width) {
    if (OnSizing) {
        OnSizing(this, section, width);
    }
}

void TZivButtonHeader::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_NCHITTEST:
        TZivCustomControl::WndProc(message);
        // The set-cursor message carries no position: the cursor logic takes it from here.
        lastPos_ = fw::PointFromLParam(message.LParam);
        return;
    case fw::WM_SETCURSOR:
        SetCursorMessage(message);
        return;
    case fw::CM_DIALOGCHAR:
        DialogChar(message);
        return;
    case fw::CM_DESIGNHITTEST:
        // A result of 1 tells the designer to pass the mouse to the control, which lets a divider
        // be dragged at design time.
        if (resizing_) {
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TZivCustomControl::WndProc(message);
}

// Arms or disarms resizing for the mouse methods, so it has to run before a press. With a first
// section of 75, g is 75 - X: the pointer at 73 gives 2, and 72 to 78 count as on the divider. The
// first match ends the search, so of dividers lying close together the lower index is taken.
void TZivButtonHeader::SetCursorMessage(fw::Message& message) {
    resizeSection_ = 0;
    // Converted afresh each time: the message may come again without a new hit test.
    const fw::Point pointer = ScreenToClient(lastPos_);
    bool chosen = false;
    bool sectionResizes = false;
    const auto hit = static_cast<int16_t>(fw::LoWord(static_cast<uintptr_t>(message.LParam)));
    if (hit == fw::HTCLIENT) {
        for (int i = 0; i < sections_.GetCount(); ++i) {
            const int64_t g = int64_t{RightDivider(i)} - 2 - pointer.X;
            if (g > -kDividerReach && g < kDividerReach) {
                chosen = true;
                resizeSection_ = i;
                grabOffset_ = static_cast<int>(g);
                sectionResizes = GetSection(i)->AllowResize();
                break;
            }
        }
    }
    // At run time both the section and the header must allow resizing; in the designer each
    // divider can be dragged.
    resizing_ = chosen && ((sectionResizes && allowResize_) || Designing());
    if (resizing_) {
        fw::SetCursorInUse(fw::crSizeWE);
        message.Result = 1;
        return;
    }
    TZivCustomControl::WndProc(message);
}

// The first section whose accelerator matches wins. The key is consumed even if that section is
// already selected, though no click is raised then. A disabled header leaves the key to the base
// class.
void TZivButtonHeader::DialogChar(fw::Message& message) {
    if (Enabled()) {
        const auto key = static_cast<char>(message.WParam);
        for (int i = 0; i < sections_.GetCount(); ++i) {
            if (fw::IsAccel(key, GetSection(i)->Caption())) {
                SetItemIndex(i);
                message.Result = 1;
                return;
            }
        }
    }
    TZivCustomControl::WndProc(message);
}

void TZivButtonHeader::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    // Cleared on each press, so that a release counts as a click only if its own press landed on a
    // section.
    handled_ = false;
    if (resizing_) {
        TZivCustomControl::MouseDown(button, shift, x, y);
        if (button == fw::MouseButton::mbLeft) {
            // Capture keeps the moves coming when the pointer leaves the strip, and MouseMove
            // drags only while it is held.
            SetMouseCapture(true);
        }
        return;
    }
    if (Designing() || button != fw::MouseButton::mbLeft) {
        return;
    }
    int section = -1;
    for (int i = 0; i < sections_.GetCount(); ++i) {
        // The first divider right of the pointer ends the section that was hit. With two sections
        // of 75, x = 76 is in section 0 and x = 77 in section 1.
        if (RightDivider(i) > x) {
            section = i;
            break;
        }
    }
    if (section < 0) {
        return;
    }
    TZivCustomControl::MouseDown(button, shift, x, y);
    // The radio style reports its click here, on the press, and only if the index changes. The
    // other two styles set the index directly, without a click, and leave the report to MouseUp.
    switch (style_) {
    case TZivButtonHeaderStyle::bhsNone:
        itemIndex_ = section;
        break;
    case TZivButtonHeaderStyle::bhsRadio:
        SetItemIndex(section);
        Invalidate();
        break;
    case TZivButtonHeaderStyle::bhsButton:
        pressed_ = section;
        itemIndex_ = section;
        Repaint();
        break;
    }
    handled_ = true;
}

void TZivButtonHeader::MouseMove(fw::ShiftState shift, int x, int y) {
    TZivCustomControl::MouseMove(shift, x, y);
    if (!resizing_ || !MouseCapture()) {
        return;
    }
    auto* section = GetSection(resizeSection_);
    if (!section) {
        return;
    }
    const int right = RightDivider(resizeSection_);
    // The pointer is held between the section's left edge and 2 pixels short of the client's right
    // edge; if these cross, the left edge wins.
    const int left = resizeSection_ == 0 ? 2 : RightDivider(resizeSection_ - 1) + 2;
    // Worked example: a first section of 75 has its divider at 77. Grabbed at x = 73, the offset
    // is 2. Moving to 83 gives 75 + (83 - 77 + 2) + 2 = 85, the same 10 pixels the pointer moved.
    const int clamped = std::max(left, std::min(x, ClientWidth() - 2));
    // The divider keeps the offset from the pointer it had when it was grabbed: a step without movement
    // leaves the width as it is.
    section->SetWidth(SaturatingSum(int64_t{section->Width()} + (int64_t{clamped} - right + 2) + grabOffset_));
    // The width is read back from the section because SetWidth may have raised it to 0.
    DoOnSizing(resizeSection_, section->Width());
    Repaint();
}

// Ends what MouseDown began. A drag reports its final width once through OnSized and disarms
// resizing until the next set-cursor message finds a divider.
void TZivButtonHeader::MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    if (resizing_) {
        SetMouseCapture(false);
        if (auto* section = GetSection(resizeSection_)) {
            DoOnSized(resizeSection_, section->Width());
        }
        resizing_ = false;
    } else {
        // Releasing outside the client area cancels the click, but the index chosen on the press
        // stays.
        const bool inside = ClientRect().Contains({x, y});
        switch (style_) {
        case TZivButtonHeaderStyle::bhsNone:
            if (handled_ && inside) {
                DoOnClick();
            }
            break;
        case TZivButtonHeaderStyle::bhsButton:
            // Cleared before the click is reported, so a handler that reads PressedSection gets
            // -1.
            pressed_ = -1;
            if (handled_ && inside) {
                DoOnClick();
            }
            Repaint();
            break;
        case TZivButtonHeaderStyle::bhsRadio:
            break;
        }
    }
    TZivCustomControl::MouseUp(button, shift, x, y);
}

} // namespace kx::widgets
