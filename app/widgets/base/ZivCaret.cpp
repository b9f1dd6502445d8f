/*
 * Keeps the thread's one system caret in step with a look, a cell size, a position and the focus.
 * A change in a look reaches the listening caret through NotifyChange; CaretTypeHasChanged then
 * unlinks, lets Reinit work out sizes and offset, and links again, which makes the caret anew
 * through MakeShape and places it through ResetPos. A look lives by its count of registrations,
 * and holders let go of theirs through Release. The pair adds two holders and switches between
 * them with SetCaretType.
 */
#include "app/widgets/base/ZivCaret.h"

#include "framework/Caret.h"
#include "framework/WinControl.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kx::widgets {

namespace {

constexpr int32_t kOutOfSight = std::numeric_limits<int32_t>::max();

// Sums of positions, offsets and hot spots are taken wide and held within the 32-bit range, so that a position
// near the largest integer or an extreme hot spot cannot overflow.
int32_t Clamped(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// ---- TZivCaret ----

TZivCaret::TZivCaret() : bitmap_(std::make_unique<fw::Bitmap>()) {}

TZivCaret::~TZivCaret() = default;

void TZivCaret::NotifyChange() {
    if (onChange_) {
        onChange_(this);
    }
}

void TZivCaret::SetOnChange(const fw::Object* listener, fw::NotifyEvent event) {
    listener_ = listener;
    onChange_ = std::move(event);
}

void TZivCaret::ClearOnChange(const fw::Object* listener) {
    if (listener_ == listener) {
        listener_ = nullptr;
        onChange_ = nullptr;
    }
}

void TZivCaret::SetBitmap(const fw::Bitmap* value) {
    if (!value || value == bitmap_.get()) {
        return;
    }
    bitmap_->Assign(*value);
    NotifyChange();
}

void TZivCaret::SetBitmapX(int32_t value) {
    if (value == bitmapHotSpotX_) {
        return;
    }
    bitmapHotSpotX_ = value;
    if (shape_ == csBitmap) {
        NotifyChange();
    }
}

void TZivCaret::SetBitmapY(int32_t value) {
    if (value == bitmapHotSpotY_) {
        return;
    }
    bitmapHotSpotY_ = value;
    if (shape_ == csBitmap) {
        NotifyChange();
    }
}

void TZivCaret::SetShape(TZivCaretShape value) {
    if (value == shape_) {
        return;
    }
    shape_ = value;
    // The fields are set directly rather than through their setters, so shape, alignment and size
    // reach the listener as one event, after all of them are in place.
    switch (value) {
    case csBlock:
        align_ = caLeft;
        break;
    case csHalfBlock:
        align_ = caBottom;
        break;
    case csVertLine:
        align_ = caLeft;
        caretWidth_ = 2;
        break;
    case csHorzLine:
        align_ = caBottom;
        caretHeight_ = 2;
        break;
    case csCustom:
        break;
    case csBitmap:
        caretHeight_ = bitmap_->Height();
        caretWidth_ = bitmap_->Width();
        break;
    }
    NotifyChange();
}

void TZivCaret::SetAlign(TZivCaretAlign value) {
    if (value == align_) {
        return;
    }
    align_ = value;
    NotifyChange();
}

void TZivCaret::SetBlinkTime(uint16_t value) {
    if (value == blinkTime_) {
        return;
    }
    blinkTime_ = value;
    NotifyChange();
}

void TZivCaret::SetCaretHeight(int32_t value) {
    if (value <= 0 || value == caretHeight_) {
        return;
    }
    caretHeight_ = value;
    NotifyChange();
}

void TZivCaret::SetCaretWidth(int32_t value) {
    if (value <= 0 || value == caretWidth_) {
        return;
    }
    caretWidth_ = value;
    NotifyChange();
}

void TZivCaret::SetIsGray(bool value) {
    if (value == isGray_) {
        return;
    }
    isGray_ = value;
    NotifyChange();
}

void TZivCaret::Register() {
    ++refCount_;
}

void TZivCaret::Deregister() {
    if (refCount_ > 0) {
        --refCount_;
    }
    if (refCount_ == 0) {
        delete this;
    }
}

// ---- TZivSingleCaret ----

TZivSingleCaret::TZivSingleCaret(fw::WinControl* owner) : owner_(owner) {
    caretType_ = new TZivCaret;
    caretType_->Register();
    Reinit();
}

TZivSingleCaret::~TZivSingleCaret() {
    SetVisible(false);
    SetLinked(false);
    Release(caretType_);
}

void TZivSingleCaret::Release(TZivCaret*& look) {
    if (!look) {
        return;
    }
    // A look this caret still uses (one held twice, say as both the insert and the overwrite look) keeps
    // telling it of its changes.
    if (&look == &caretType_ || look != caretType_) {
        look->ClearOnChange(this);
    }
    // The holder's pointer is nulled before Deregister can free the look, so it is never left
    // pointing at a freed one.
    std::exchange(look, nullptr)->Deregister();
}

void TZivSingleCaret::SetCaretType(TZivCaret* value) {
    if (!value || value == caretType_) {
        return;
    }
    Release(caretType_);
    caretType_ = value;
    caretType_->Register();
    caretType_->SetOnChange(this, [this](fw::Object*) { CaretTypeHasChanged(); });
    CaretTypeHasChanged();
}

void TZivSingleCaret::CaretTypeHasChanged() {
    const bool wasLinked = linked_;
    // Unlinking first puts the old blink time back, so linking again saves that rate and not the
    // previous look's. It is also what makes SetLinked(true) act, since that returns at once on a
    // linked caret.
    SetLinked(false);
    Reinit();
    if (wasLinked) {
        SetLinked(true);
    }
}

void TZivSingleCaret::SetCellHeight(int32_t value) {
    if (value <= 0 || value == cellHeight_) {
        return;
    }
    cellHeight_ = value;
    CaretTypeHasChanged();
}

void TZivSingleCaret::SetCellWidth(int32_t value) {
    if (value <= 0 || value == cellWidth_) {
        return;
    }
    cellWidth_ = value;
    CaretTypeHasChanged();
}

void TZivSingleCaret::Reinit() {
    TZivCaret* look = caretType_;
    if (!look) {
        return;
    }
    // The sizes that follow the cell are set through the look's setters, with nobody listening: applying a
    // look must not set off its own change event.
    look->ClearOnChange(look->ChangeListener());
    switch (look->Shape()) {
    case csBlock:
        look->SetCaretHeight(cellHeight_);
        look->SetCaretWidth(cellWidth_);
        break;
    case csHalfBlock:
        // A cell 1 pixel high gives a half of 0, which SetCaretHeight ignores, so the look keeps
        // the height it had.
        look->SetCaretHeight(cellHeight_ / 2);
        look->SetCaretWidth(cellWidth_);
        break;
    case csVertLine:
        look->SetCaretHeight(cellHeight_);
        break;
    case csHorzLine:
        look->SetCaretWidth(cellWidth_);
        break;
    case csCustom:
    case csBitmap:
        break;
    }
    look->SetOnChange(this, [this](fw::Object*) { CaretTypeHasChanged(); });

    // Halves are cut toward zero (a caret larger than its cell stands a half-pixel further out).
    const int32_t spareX = cellWidth_ - look->CaretWidth();
    const int32_t spareY = cellHeight_ - look->CaretHeight();
    // In a cell 10 wide and 16 high a half block is 10 by 8, leaving 0 and 8 spare, so caBottom
    // gives the offset {0, 8}. A caret 15 wide in a cell 10 wide has -5 spare, and centring it
    // gives -5 / 2 = -2.
    fw::Point offset;
    switch (look->Align()) {
    case caLeft:
        offset = {0, spareY / 2};
        break;
    case caTop:
        offset = {spareX / 2, 0};
        break;
    case caRight:
        offset = {spareX, spareY / 2};
        break;
    case caBottom:
        offset = {spareX / 2, spareY};
        break;
    case caCenter:
        offset = {spareX / 2, spareY / 2};
        break;
    }
    // The hot spot is subtracted so that this pixel of the bitmap, not its top left corner, falls
    // on the aligned point: an offset of {0, 0} with the hot spot (3, 5) becomes {-3, -5}.
    if (look->Shape() == csBitmap) {
        offset.X = Clamped(int64_t{offset.X} - look->BitmapHotSpotX());
        offset.Y = Clamped(int64_t{offset.Y} - look->BitmapHotSpotY());
    }
    if (offset != offset_) {
        offset_ = offset;
        ResetPos();
    }
}

fw::WindowHandle TZivSingleCaret::OwnerWindow() const {
    return owner_ && owner_->HandleAllocated() ? owner_->Handle() : 0;
}

void TZivSingleCaret::MakeShape() {
    const fw::WindowHandle window = OwnerWindow();
    if (!linked_ || !caretType_ || !window) {
        return;
    }
    if (caretType_->Shape() == csBitmap) {
        fw::CreateCaret(window, &caretType_->Bitmap(), 0, 0);
    } else {
        fw::CreateCaret(window, nullptr, caretType_->CaretWidth(), caretType_->CaretHeight(), caretType_->IsGray());
    }
    // SetVisible acts only on a change, so a caret made while visible_ is already true has to be
    // shown here.
    if (visible_) {
        fw::ShowCaret(window);
    }
}

void TZivSingleCaret::SetLinked(bool value) {
    if (value == linked_) {
        return;
    }
    const fw::WindowHandle window = OwnerWindow();
    if (value) {
        if (!window) {
            return;
        }
        savedBlinkTime_ = fw::GetCaretBlinkTime();
        // Set before the two calls below, as both return at once on an unlinked caret. The blink
        // time is saved above, before the look's own rate can replace it.
        linked_ = true;
        MakeShape();
        ResetPos();
        const uint16_t blinkTime = caretType_ ? caretType_->BlinkTime() : 0;
        if (blinkTime != 0 && blinkTime != savedBlinkTime_) {
            fw::SetCaretBlinkTime(blinkTime);
        }
        return;
    }
    // Unlinking always puts the blink time back, also when the window has gone meanwhile (and its caret with
    // it). The thread has one caret: it is left alone when another window has taken it.
    fw::SetCaretBlinkTime(savedBlinkTime_);
    if (window && fw::CaretOwner() == window) {
        fw::DestroyCaret();
    }
    linked_ = false;
}

void TZivSingleCaret::SetPos(fw::Point value) {
    if (value.X < 0) {
        value.X = kOutOfSight;
    }
    if (value.Y < 0) {
        value.Y = kOutOfSight;
    }
    // Compared after the negatives are replaced: with (-1, 5) in place, a call with (-7, 5) gives
    // the same point and moves nothing.
    if (value == pos_) {
        return;
    }
    pos_ = value;
    ResetPos();
}

void TZivSingleCaret::ResetPos() {
    if (!linked_) {
        return;
    }
    // A coordinate out of sight stays the largest integer rather than overflowing with the offset.
    const int x = pos_.X == kOutOfSight ? kOutOfSight : Clamped(int64_t{pos_.X} + offset_.X);
    const int y = pos_.Y == kOutOfSight ? kOutOfSight : Clamped(int64_t{pos_.Y} + offset_.Y);
    fw::SetCaretPos(x, y);
}

void TZivSingleCaret::SetVisible(bool value) {
    if (value == visible_) {
        return;
    }
    // Kept even while unlinked; MakeShape reads it when the caret is linked.
    visible_ = value;
    const fw::WindowHandle window = OwnerWindow();
    if (!linked_ || !window) {
        return;
    }
    if (value) {
        fw::ShowCaret(window);
    } else {
        fw::HideCaret(window);
    }
}

// ---- TZivCaretPair ----

TZivCaretPair::TZivCaretPair(fw::WinControl* owner) : TZivSingleCaret(owner) {
    insCaretType_ = new TZivCaret;
    insCaretType_->Register();
    ovrCaretType_ = new TZivCaret;
    ovrCaretType_->SetShape(csBlock);
    ovrCaretType_->Register();
    insMode_ = true;
    // Replaces the look the base constructor made, which is freed here as its only holder lets go.
    // The insert look now has a count of 2: one for its slot and one for caretType_.
    SetCaretType(insCaretType_);
}

TZivCaretPair::~TZivCaretPair() {
    // The base part still holds the look in use, so that one survives these calls and is let go
    // only after the base destructor has unlinked the caret.
    Release(insCaretType_);
    Release(ovrCaretType_);
}

void TZivCaretPair::SetInsMode(bool value) {
    if (value == insMode_) {
        return;
    }
    insMode_ = value;
    // This caret stops listening to the look going out; changes made to it meanwhile are picked up
    // by Reinit when its mode returns. With one look in both slots the call does nothing.
    SetCaretType(value ? insCaretType_ : ovrCaretType_);
}

void TZivCaretPair::SetModeLook(TZivCaret*& slot, TZivCaret* value, bool usedInInsertMode) {
    if (!value || value == slot) {
        return;
    }
    // The new look is taken before the old one is let go, so that a look in use is never freed under the
    // caret.
    TZivCaret* old = slot;
    value->Register();
    slot = value;
    // When the insert look is replaced in insert mode and nobody else holds either look, the new
    // one counts 1 for the slot and 2 once SetCaretType takes it. The old one falls from 2 to 1
    // there, then to 0 in Release below, which frees it.
    if (insMode_ == usedInInsertMode) {
        SetCaretType(value);
    }
    Release(old);
}

void TZivCaretPair::SetInsCaretType(TZivCaret* value) {
    SetModeLook(insCaretType_, value, true);
}

void TZivCaretPair::SetOvrCaretType(TZivCaret* value) {
    SetModeLook(ovrCaretType_, value, false);
}

} // namespace kx::widgets
