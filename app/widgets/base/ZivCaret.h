#pragma once

#include "framework/Bitmap.h"
#include "framework/Messages.h"
#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>
#include <memory>

// The text cursor of the entry fields, on the framework's caret (framework/Caret.h).
//
// - TZivCaret describes a look: shape, size, alignment within a character cell, blink time, grey or solid,
//   and a bitmap for a shaped caret. Several holders may share one look; each registers when it takes it
//   and deregisters when it lets go, and the look frees itself when the last one has gone. A look is made
//   with new and handed to its first holder, which registers it.
// - TZivSingleCaret binds one look to a windowed control and drives the thread's caret for that control's
//   window: it makes the caret when linked (the control has the focus), destroys it when unlinked, shows,
//   hides and moves it. While linked it sets the caret blink time to the look's and puts the old one back
//   when unlinked.
// - TZivCaretPair holds an insert look and an overwrite look and uses one or the other by the editing mode.
//
// A look tells one listener of its changes: the caret that took it (or applied it) last. A linked caret
// whose look changes destroys and makes the system caret again, so the change shows at once.
namespace kx::fw {
class WinControl;
}

namespace kx::widgets {

enum TZivCaretShape : uint8_t { csBlock, csHalfBlock, csVertLine, csHorzLine, csCustom, csBitmap };
enum TZivCaretAlign : uint8_t { caLeft, caTop, caRight, caBottom, caCenter };

class TZivCaret : public fw::Persistent {
public:
    // A vertical line 2 pixels wide and 10 high at the left of its cell, blinking at the system's rate.
    TZivCaret();
    TZivCaret(const TZivCaret&) = delete;
    TZivCaret& operator=(const TZivCaret&) = delete;

    // Each setter does nothing when the value is the current one; otherwise it stores the value and tells
    // the listener. Heights and widths of 0 or less are ignored; the hot spot tells the listener only when
    // the shape is csBitmap.
    fw::Bitmap& Bitmap() { return *bitmap_; }
    const fw::Bitmap& Bitmap() const { return *bitmap_; }
    // Copies the picture into the look's own bitmap; null is ignored.
    void SetBitmap(const fw::Bitmap* value);
    int32_t BitmapHotSpotX() const { return bitmapHotSpotX_; }
    void SetBitmapX(int32_t value);
    int32_t BitmapHotSpotY() const { return bitmapHotSpotY_; }
    void SetBitmapY(int32_t value);
    // A new shape brings its usual alignment and thickness: a block at the left, a half block and a
    // horizontal line at the bottom (the line 2 pixels high), a vertical line at the left (2 pixels wide);
    // a bitmap shape takes the bitmap's size. A custom shape changes nothing else.
    TZivCaretShape Shape() const { return shape_; }
    void SetShape(TZivCaretShape value);
    TZivCaretAlign Align() const { return align_; }
    void SetAlign(TZivCaretAlign value);
    // Milliseconds; 0 keeps the system's rate.
    uint16_t BlinkTime() const { return blinkTime_; }
    void SetBlinkTime(uint16_t value);
    int32_t CaretHeight() const { return caretHeight_; }
    void SetCaretHeight(int32_t value);
    int32_t CaretWidth() const { return caretWidth_; }
    void SetCaretWidth(int32_t value);
    bool IsGray() const { return isGray_; }
    void SetIsGray(bool value);

    // The one listener: raised with the look as sender after a change. Listener names the object the event
    // belongs to, so that it can take the event back without removing another's.
    void SetOnChange(const fw::Object* listener, fw::NotifyEvent event);
    // Removes the event when Listener set it.
    void ClearOnChange(const fw::Object* listener);
    const fw::Object* ChangeListener() const { return listener_; }

    uint16_t RefCount() const { return refCount_; }
    void Register();
    // Frees the look when the last holder has gone: the caller must not use it afterwards.
    void Deregister();

protected:
    // Only Deregister frees a look.
    ~TZivCaret() override;
    void NotifyChange();

private:
    std::unique_ptr<fw::Bitmap> bitmap_;
    int32_t bitmapHotSpotX_ = 0;
    int32_t bitmapHotSpotY_ = 0;
    TZivCaretShape shape_ = csVertLine;
    TZivCaretAlign align_ = caLeft;
    uint16_t blinkTime_ = 0;
    int32_t caretHeight_ = 10;
    int32_t caretWidth_ = 2;
    bool isGray_ = false;
    const fw::Object* listener_ = nullptr;
    fw::NotifyEvent onChange_;
    uint16_t refCount_ = 0;
};

class TZivSingleCaret : public fw::Persistent {
public:
    // A 10 x 10 cell and a look of its own, unlinked, hidden, at (0, 0). Owner may be null (the caret then
    // never links).
    explicit TZivSingleCaret(fw::WinControl* owner);
    ~TZivSingleCaret() override;
    TZivSingleCaret(const TZivSingleCaret&) = delete;
    TZivSingleCaret& operator=(const TZivSingleCaret&) = delete;

    // The look in use. A different one is registered (the old one deregistered) and applied at once; null is
    // ignored.
    TZivCaret* CaretType() const { return caretType_; }
    void SetCaretType(TZivCaret* value);

    // The character cell, pixels; 0 or less is ignored, and a change applies the look again (a look that
    // follows the cell takes its new size).
    int32_t CellHeight() const { return cellHeight_; }
    void SetCellHeight(int32_t value);
    int32_t CellWidth() const { return cellWidth_; }
    void SetCellWidth(int32_t value);

    // Linked, the owner's window has the thread's caret in this look. Linking needs the owner's window; without
    // one the caret stays unlinked. Unlinking puts back the blink time found when linking.
    bool Linked() const { return linked_; }
    void SetLinked(bool value);
    // The cell the caret stands in, in the owner's client pixels. A negative coordinate becomes the largest
    // 32-bit integer, which puts the caret out of sight.
    fw::Point Pos() const { return pos_; }
    void SetPos(fw::Point value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    // Where the caret stands inside its cell, from the look's alignment (and a bitmap's hot spot).
    fw::Point Offset() const { return offset_; }

    // Takes the look's changes: unlinks, applies the look and links again when it was linked.
    void CaretTypeHasChanged();

protected:
    // Applies the look: sizes that follow the cell, then the offset inside the cell.
    void Reinit();
    // Makes the system caret in the look (when linked) and shows it when visible.
    void MakeShape();
    // Moves the system caret to the position plus the offset (when linked).
    void ResetPos();
    // Lets go of a look: takes back this caret's change event from it and deregisters it. Look becomes null.
    void Release(TZivCaret*& look);

private:
    // The owner's window; 0 when there is no owner or it has no window now.
    fw::WindowHandle OwnerWindow() const;

    fw::WinControl* owner_;
    TZivCaret* caretType_ = nullptr;
    int32_t cellHeight_ = 10;
    int32_t cellWidth_ = 10;
    bool linked_ = false;
    fw::Point pos_;
    bool visible_ = false;
    // The system blink time found when linking (the framework's blink time, which can exceed 16 bits).
    uint32_t savedBlinkTime_ = 0;
    fw::Point offset_;
};

class TZivCaretPair : public TZivSingleCaret {
public:
    // An insert look (a 2-pixel vertical line at the left of the cell) and an overwrite look (a block over
    // the cell); insert mode, with the insert look in use.
    explicit TZivCaretPair(fw::WinControl* owner);
    ~TZivCaretPair() override;

    bool InsMode() const { return insMode_; }
    void SetInsMode(bool value);
    // A different look is registered (the old one deregistered); when it is the current mode's look, it is
    // put to use at once. Null is ignored.
    TZivCaret* InsCaretType() const { return insCaretType_; }
    void SetInsCaretType(TZivCaret* value);
    TZivCaret* OvrCaretType() const { return ovrCaretType_; }
    void SetOvrCaretType(TZivCaret* value);

private:
    void SetModeLook(TZivCaret*& slot, TZivCaret* value, bool usedInInsertMode);

    bool insMode_ = true;
    TZivCaret* insCaretType_ = nullptr;
    TZivCaret* ovrCaretType_ = nullptr;
};

} // namespace kx::widgets
