/*
 * Implements a single-line edit control by laying a Qt line editor over the control's own window.
 * The window keeps the focus and receives the messages; WndProc and DefaultHandler turn them into
 * calls and synthetic events for the editor. Text lives in two places, the control's caption and
 * the editor. Program changes go through SetCaption and CM_TEXTCHANGED to ShowText, while typing
 * goes from textChanged through EditedByUser to SetCaption. The flags showing and fromEditor_ keep
 * either direction from echoing back. While no editor exists, the selection is held in selStart_
 * and selLength_.
 */
#include "framework/Edit.h"

#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Clipboard.h"
#include "framework/Cursors.h"
#include "framework/Input.h"
#include "framework/Text.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <algorithm>
#include <cstring>
#include <map>

namespace kx::fw {

namespace {

// The line editor inside the edit's window. It never takes the focus itself (the window keeps it, so keys
// pass through the control's messages first); a click on it focuses the control and then places the
// cursor.
class LineEditor : public QLineEdit {
public:
    LineEditor(CustomEdit& edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
        setFocusPolicy(Qt::NoFocus);
        setFrame(false);
        // Without tracking, Qt reports moves only while a button is down, and mouseMoveEvent could
        // not keep the cursor shape up to date.
        setMouseTracking(true);
        // The pointer's shape over the text is the edit's (its Cursor), shown by the edit's window.
        unsetCursor();
    }

    // Set while a click on the text gives the edit the focus (which then selects nothing by itself).
    bool clicking = false;

protected:
    // Focusing runs the program's handlers, which may destroy the editor, so self is tested before
    // a member is touched again. The press goes to QLineEdit last: the caret then lands where the
    // click was, after any selection change the focusing caused.
    void mousePressEvent(QMouseEvent* event) override {
        QPointer<LineEditor> self(this);
        if (!edit_.Focused() && edit_.CanFocus()) {
            // Read by CM_ENTER in CustomEdit::WndProc, which skips its select-all while this is
            // set.
            clicking = true;
            edit_.SetFocus();
            if (!self) {
                return;
            }
            clicking = false;
        }
        if (self) {
            QLineEdit::mousePressEvent(event);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        QPointer<LineEditor> self(this);
        // The edit's window chooses the cursor, as it does over its own area.
        if (GetCapture() == 0 && edit_.HandleAllocated()) {
            const WindowHandle window = edit_.Handle();
            const QPoint global = event->globalPosition().toPoint();
            NoteCursorPos(window, {global.x(), global.y()});
            // The hit test takes screen coordinates. Its answer becomes the low word of the
            // WM_SETCURSOR parameter and the mouse message the high word, the layout that WndProc
            // unpacks.
            const intptr_t hit = SendMessage(window, WM_NCHITTEST, 0, MakeLParam(global.x(), global.y()));
            // Handling the hit test may have destroyed the window or the editor, so both are
            // looked up again before the second message.
            if (self && FindControl(window) == &edit_) {
                SendMessage(window, WM_SETCURSOR, window, MakeLParam(static_cast<int>(hit), WM_MOUSEMOVE));
            }
        }
        if (self) {
            QLineEdit::mouseMoveEvent(event);
        }
    }

private:
    CustomEdit& edit_;
};

// The styles that mask a password with a given character, one per character, kept for the program's
// life (the application frees them at its end).
QStyle* maskStyleFor(char passwordChar) {
    class MaskStyle : public QProxyStyle {
    public:
        explicit MaskStyle(char32_t mask) : mask_(mask) {}
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returnData) const override {
            if (hint == QStyle::SH_LineEdit_PasswordCharacter) {
                return static_cast<int>(mask_);
            }
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }

    private:
        char32_t mask_;
    };
    // QPointer entries turn null when the application deletes its styles, so a later call builds a
    // new style instead of returning a dangling pointer. Edits with the same mask character share
    // one style; QWidget::setStyle takes no ownership, so dropping it from one editor leaves the
    // others intact.
    static std::map<char, QPointer<QStyle>> styles;
    QPointer<QStyle>& style = styles[passwordChar];
    if (!style) {
        style = new MaskStyle(CodePointOf(passwordChar));
        style->setParent(qApp);
    }
    return style;
}

// The case is changed on the Unicode code point and converted back, so letters outside ASCII are
// lowered too. One char gives one char, which keeps the text's length.
char lowerCaseOf(char character) {
    return CharacterOf(QChar::toLower(CodePointOf(character)));
}

// Builds Qt modifiers from the current keyboard state, since EditKey is handed only a key code.
// Shift and Ctrl are carried over; other modifiers are left out.
Qt::KeyboardModifiers modifiersNow() {
    const ShiftState shift = KeyboardShiftState();
    Qt::KeyboardModifiers modifiers;
    if (shift & ssShift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (shift & ssCtrl) {
        modifiers |= Qt::ControlModifier;
    }
    return modifiers;
}

} // namespace

// The Qt side of the edit, kept out of the class declaration. The editor pointer is null before
// CreateWnd and after DestroyWnd, and turns null by itself if Qt deletes the editor, so methods
// test it before use.
struct CustomEdit::Native {
    QPointer<LineEditor> editor;
    // Set while the program puts text into the editor, so that the editor's change is not taken as typing.
    bool showing = false;
};

// native_ is built in the initializer list because BoundsChanged, which a change of bounds leads
// to, reads it.
CustomEdit::CustomEdit(Component* owner) : WinControl(owner), native_(std::make_unique<Native>()) {
    SetBounds(Left(), Top(), 121, 21);
    SetTabStop(true);
}

// The handle goes here rather than in the base destructor: virtual calls still reach this class's
// DestroyWnd, and native_ still exists for it.
CustomEdit::~CustomEdit() {
    DestroyHandle();
}

// Builds the editor from the stored properties. The length limit is set before the text, and the
// text before the selection, because a selection needs text to cover. The change signal is
// connected after both, so filling the editor does not count as typing.
void CustomEdit::CreateWnd() {
    WinControl::CreateWnd();
    qt::Peer* peer = qt::PeerOf(Handle());
    auto* editor = new LineEditor(*this, peer);
    native_->editor = editor;
    // A maxLength_ of 0 means no limit of the edit's own; the editor then gets 32767, QLineEdit's
    // default.
    editor->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    editor->setReadOnly(readOnly_);
    editor->unsetCursor();
    if (passwordChar_ != 0) {
        editor->setStyle(maskStyleFor(passwordChar_));
        editor->setEchoMode(QLineEdit::Password);
    }
    ShowText();
    editor->setSelection(selStart_, selLength_);
    // The editor is also the connection's context object, which lets DestroyWnd remove this
    // connection by naming the editor as sender and receiver.
    QObject::connect(editor, &QLineEdit::textChanged, editor, [this](const QString& text) {
        if (!native_->showing) {
            EditedByUser(qt::FromQString(text));
        }
    });
    // Child controls inside the edit stand over the text.
    editor->lower();
    ShowSelectionLook(Focused());
    // The editor has no geometry yet; this call lays it over the client area before it is shown.
    BoundsChanged(true);
    editor->show();
    AdjustHeight();
}

// The border is part of the window's creation styles: an extended client edge when 3-D, a plain
// border when flat. Changing either property later therefore needs a new window, as SetBorderStyle
// and CM_CTL3DCHANGED arrange.
void CustomEdit::CreateParams(CreateParamsRec& params) {
    WinControl::CreateParams(params);
    if (borderStyle_ == BorderStyle::bsSingle) {
        if (Ctl3D()) {
            params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            params.Style |= WS_BORDER;
        }
    }
}

void CustomEdit::DestroyWnd() {
    if (LineEditor* editor = native_->editor) {
        // Saved while the editor is still there to ask; the next CreateWnd restores the selection
        // from these fields.
        selStart_ = SelStart();
        selLength_ = SelLength();
        QObject::disconnect(editor, nullptr, editor, nullptr);
        editor->hide();
        // Later: the editor may be the one whose event led here.
        editor->deleteLater();
        // Cleared before the base class runs, so that anything called during the teardown, such as
        // LayOutEditor, finds no editor and falls back to the stored state.
        native_->editor = nullptr;
    }
    WinControl::DestroyWnd();
}

void CustomEdit::BoundsChanged(bool sizeChanged) {
    WinControl::BoundsChanged(sizeChanged);
    LayOutEditor();
}

void CustomEdit::LayOutEditor() {
    if (LineEditor* editor = native_->editor; editor && HandleAllocated()) {
        const Rect area = qt::PeerOf(Handle())->ClientArea();
        // A margin wider than the client area gives width 0, not a negative one. With a client
        // width of 100 and a margin of 17, the editor is 83 wide.
        const int width = std::max(0, area.Right - area.Left - rightMargin_);
        editor->setGeometry(area.Left, area.Top, width, area.Bottom - area.Top);
    }
}

// The limit counts chars of the string, and 0 means none: with maxLength_ 5, "abcdefg" becomes
// "abcde".
std::string CustomEdit::Limited(const std::string& text) const {
    if (maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_) {
        return text.substr(0, static_cast<size_t>(maxLength_));
    }
    return text;
}

// Maps char by char and never changes the length, so cursor and selection positions stay valid
// across it. EditedByUser relies on this.
std::string CustomEdit::Cased(const std::string& text) const {
    std::string result = text;
    if (charCase_ == EditCharCase::ecUpperCase) {
        std::transform(result.begin(), result.end(), result.begin(), UpperCaseOf);
    } else if (charCase_ == EditCharCase::ecLowerCase) {
        std::transform(result.begin(), result.end(), result.begin(), lowerCaseOf);
    }
    return result;
}

void CustomEdit::SetText(const std::string& text) {
    SetCaption(Limited(Cased(text)));
}

void CustomEdit::ShowText() {
    LineEditor* editor = native_->editor;
    if (!editor) {
        return;
    }
    const QString text = qt::ToQString(Caption());
    // QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so
    // it is skipped when the text already matches.
    if (editor->text() != text) {
        native_->showing = true;
        editor->setText(text);
        native_->showing = false;
    }
}

void CustomEdit::EditedByUser(const std::string& text) {
    const std::string cased = Cased(text);
    if (cased != text) {
        // Text that came in past the typed keys (a paste, say) in the other case: shown as the case asks,
        // the cursor and selection where they were. The editor's showing it comes back here.
        LineEditor* editor = native_->editor;
        const int cursor = editor->cursorPosition();
        // QLineEdit answers -1 here when nothing is selected, which is why the length decides
        // below what is restored.
        const int start = editor->selectionStart();
        const int length = editor->selectionLength();
        editor->setText(qt::ToQString(cased));
        if (length > 0) {
            editor->setSelection(start, length);
        } else {
            editor->setCursorPosition(cursor);
        }
        return;
    }
    // Both flags are set before SetCaption, because that leads to CM_TEXTCHANGED and OnChange. The
    // handler then sees the edit as modified, and fromEditor_ keeps the message from clearing
    // modified_ or writing the text back into the editor.
    modified_ = true;
    fromEditor_ = true;
    SetCaption(text);
    fromEditor_ = false;
}

void CustomEdit::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

// With nothing selected, the caret's position is the start. Without an editor, the value comes
// from the last destroyed window or the last EM_SETSEL.
int CustomEdit::SelStart() {
    if (LineEditor* editor = native_->editor) {
        return editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    }
    return selStart_;
}

// Start and end are equal, so setting the start also collapses the selection to a caret.
void CustomEdit::SetSelStart(int start) {
    Perform(EM_SETSEL, static_cast<uintptr_t>(start), start);
}

int CustomEdit::SelLength() {
    if (LineEditor* editor = native_->editor) {
        return editor->selectionLength();
    }
    return selLength_;
}

// Keeps the start and moves the end: start 2 and length 3 select positions 2 to 5. A negative
// length counts as 0.
void CustomEdit::SetSelLength(int length) {
    const int start = SelStart();
    Perform(EM_SETSEL, static_cast<uintptr_t>(start), start + std::max(length, 0));
}

std::string CustomEdit::SelText() {
    // Without an editor, the stored start may lie past a text shortened since, and substr would
    // throw; a length that runs too far is simply cut by substr.
    const int start = std::clamp(SelStart(), 0, static_cast<int>(Text().size()));
    return Text().substr(static_cast<size_t>(start), static_cast<size_t>(SelLength()));
}

// Replaces the selection, or inserts at the caret when it is empty, and leaves the caret after the
// new text. In "abcd" with "bc" selected, "XYZ" gives "aXYZd" and caret 4.
void CustomEdit::SetSelText(const std::string& text) {
    const int start = std::clamp(SelStart(), 0, static_cast<int>(Text().size()));
    const int length = std::min(SelLength(), static_cast<int>(Text().size()) - start);
    // SetText clears modified_ by way of CM_TEXTCHANGED, so the flag is put back afterwards.
    const bool wasModified = modified_;
    std::string result = Text();
    result.replace(static_cast<size_t>(start), static_cast<size_t>(length), text);
    SetText(result);
    modified_ = wasModified;
    // The length limit may have cut the result. With a limit of 4, putting "WXYZ" over "bc" in
    // "abcd" leaves "aWXY", and the caret stops at 4 instead of 5.
    const int caret = std::min(start + static_cast<int>(text.size()), static_cast<int>(Text().size()));
    Perform(EM_SETSEL, static_cast<uintptr_t>(caret), caret);
}

void CustomEdit::SelectAll() {
    // A negative end stands for the end of the text; see SelectionMessage.
    Perform(EM_SETSEL, 0, -1);
}

void CustomEdit::ClearSelection() {
    Perform(EM_SETSEL, static_cast<uintptr_t>(-1), 0);
}

void CustomEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (LineEditor* editor = native_->editor) {
        editor->setReadOnly(readOnly);
        // The editor picks a cursor of its own for read-only text; the edit's stays.
        editor->unsetCursor();
    }
}

void CustomEdit::SetPasswordChar(char passwordChar) {
    if (passwordChar == passwordChar_) {
        return;
    }
    passwordChar_ = passwordChar;
    if (LineEditor* editor = native_->editor) {
        if (passwordChar_ != 0) {
            editor->setStyle(maskStyleFor(passwordChar_));
            editor->setEchoMode(QLineEdit::Password);
        } else {
            editor->setEchoMode(QLineEdit::Normal);
            // A null style returns the editor to the application's style; the mask style stays
            // cached for later use.
            editor->setStyle(nullptr);
        }
        editor->update();
    }
}

std::string CustomEdit::DisplayText() const {
    if (LineEditor* editor = native_->editor) {
        return qt::FromQString(editor->displayText());
    }
    return passwordChar_ != 0 ? std::string(Text().size(), passwordChar_) : Text();
}

void CustomEdit::SetCharCase(EditCharCase charCase) {
    if (charCase == charCase_) {
        return;
    }
    charCase_ = charCase;
    // Setting the same text again runs it through Cased. Going back to normal case changes
    // nothing, as the earlier letters are not kept.
    SetText(Text());
}

void CustomEdit::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_) {
        return;
    }
    autoSize_ = autoSize;
    AdjustHeight();
}

// Fits the height to the font for bordered edits with auto-size on. A form being loaded in the
// designer keeps its stored height. A font 13 pixels high gives 21 with the 3-D look and 19
// without.
void CustomEdit::AdjustHeight() {
    if (!autoSize_ || borderStyle_ != BorderStyle::bsSingle || (Loading() && Designing())) {
        return;
    }
    // A one-pixel bitmap supplies a canvas to measure the font on, so this works before the edit
    // has a window.
    Bitmap screen(1, 1);
    Canvas& canvas = screen.GetCanvas();
    canvas.SetFont(GetFont());
    // The font's cell and room for the edge (two pixels a side 3-D, one flat) and a pixel of space above
    // and below the text within it.
    const int height = canvas.GetTextMetrics().Height + (Ctl3D() ? 8 : 6);
    if (height != Height()) {
        SetBounds(Left(), Top(), Width(), height);
    }
}

void CustomEdit::SetHideSelection(bool hideSelection) {
    if (hideSelection == hideSelection_) {
        return;
    }
    hideSelection_ = hideSelection;
    ShowSelectionLook(HandleAllocated() && Focused());
}

void CustomEdit::ShowSelectionLook(bool focused) {
    LineEditor* editor = native_->editor;
    if (!editor) {
        return;
    }
    // A hidden selection is drawn in the colours of the text around it.
    const bool hidden = hideSelection_ && !focused;
    QPalette palette = editor->palette();
    // The highlight colours come from the application's palette, not the editor's own, which may
    // still hold the hidden colours from an earlier call.
    const QPalette& standard = QApplication::palette(editor);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight,
                         hidden ? palette.color(group, QPalette::Base) : standard.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText,
                         hidden ? palette.color(group, QPalette::Text)
                                : standard.color(group, QPalette::HighlightedText));
    }
    editor->setPalette(palette);
}

void CustomEdit::SetBorderStyle(fw::BorderStyle borderStyle) {
    if (borderStyle == borderStyle_) {
        return;
    }
    borderStyle_ = borderStyle;
    if (HandleAllocated()) {
        RecreateWnd();
    }
    AdjustHeight();
}

void CustomEdit::SetRightMargin(int pixels) {
    pixels = std::max(pixels, 0);
    if (pixels != rightMargin_) {
        rightMargin_ = pixels;
        LayOutEditor();
    }
}

void CustomEdit::SetMaxLength(int maxLength) {
    maxLength_ = std::max(maxLength, 0);
    if (LineEditor* editor = native_->editor) {
        // Lowering the limit can make the editor cut its text and signal a change; the flag keeps
        // that from being taken as typing. SetText below then brings the caption to the same
        // limit.
        native_->showing = true;
        editor->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
        native_->showing = false;
    }
    SetText(Text());
}

// Answers EM_GETSEL and carries out EM_SETSEL, the one route by which the selection properties
// change the selection. In a text of 5, start 1 with end -1 selects 1 to 5, and start 4 with end 2
// is swapped to 2 to 4.
void CustomEdit::SelectionMessage(Message& message) {
    const int length = static_cast<int>(Text().size());
    if (message.Msg == EM_GETSEL) {
        const int start = SelStart();
        const int end = start + SelLength();
        // Either pointer may be null; the positions are also packed into the result, start in the
        // low word and end in the high word.
        if (message.WParam) {
            *reinterpret_cast<uint32_t*>(message.WParam) = static_cast<uint32_t>(start);
        }
        if (message.LParam) {
            *reinterpret_cast<uint32_t*>(message.LParam) = static_cast<uint32_t>(end);
        }
        message.Result = MakeLParam(start, end);
        return;
    }
    // Goes through the signed type so that the -1 sent by ClearSelection as an unsigned value is
    // -1 again for the test below.
    int start = static_cast<int>(static_cast<intptr_t>(message.WParam));
    int end = static_cast<int>(message.LParam);
    message.Result = 0;
    if (start == -1) {
        // No selection: the caret stays where the selection began.
        start = end = std::clamp(SelStart(), 0, length);
    } else {
        if (end < 0 || end > length) {
            end = length;
        }
        start = std::clamp(start, 0, length);
        if (start > end) {
            std::swap(start, end);
        }
    }
    if (LineEditor* editor = native_->editor) {
        if (start == end) {
            editor->deselect();
            editor->setCursorPosition(start);
        } else {
            editor->setSelection(start, end - start);
        }
    } else {
        // No editor yet: the range waits here for CreateWnd to apply it.
        selStart_ = start;
        selLength_ = end - start;
    }
}

void CustomEdit::ShowFocus(bool focused) {
    // The window keeps the focus; the editor is told of it so that it shows its blinking cursor. The focus
    // leaving is reported as the window being left, for which the editor keeps its selection.
    if (LineEditor* editor = native_->editor) {
        QFocusEvent event(focused ? QEvent::FocusIn : QEvent::FocusOut,
                          focused ? Qt::OtherFocusReason : Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(editor, &event);
        ShowSelectionLook(focused);
    }
}

// Replays navigation keys and Delete as Qt key presses, so the editor itself does the moving,
// extending with Shift and jumping by words with Ctrl. Backspace is absent because it arrives as a
// character and is handled in TypeChar; handling it here too would delete twice.
void CustomEdit::EditKey(uint16_t key) {
    LineEditor* editor = native_->editor;
    int qtKey = 0;
    switch (key) {
    case VK_LEFT:
        qtKey = Qt::Key_Left;
        break;
    case VK_RIGHT:
        qtKey = Qt::Key_Right;
        break;
    case VK_HOME:
        qtKey = Qt::Key_Home;
        break;
    case VK_END:
        qtKey = Qt::Key_End;
        break;
    case VK_DELETE:
        qtKey = Qt::Key_Delete;
        break;
    default:
        return;
    }
    if (editor) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiersNow());
        QApplication::sendEvent(editor, &event);
    }
}

// Handles a character message: control codes become editing commands, and the rest is inserted in
// place of the selection. The commands that change text test readOnly_ here because they call the
// editor directly instead of sending it a key.
void CustomEdit::TypeChar(char key) {
    LineEditor* editor = native_->editor;
    if (!editor) {
        return;
    }
    switch (static_cast<uint8_t>(key)) {
    case 0x01: // Ctrl+A
        editor->selectAll();
        return;
    case 0x03: // Ctrl+C
        editor->copy();
        return;
    case 0x16: // Ctrl+V
        if (!readOnly_) {
            // Cased before insertion, so the editor's change signal already carries the right case
            // and EditedByUser need not set the text again.
            editor->insert(qt::ToQString(Cased(GetClipboardText())));
        }
        return;
    case 0x18: // Ctrl+X
        if (!readOnly_) {
            editor->cut();
        }
        return;
    case 0x1A: // Ctrl+Z
        if (!readOnly_) {
            editor->undo();
        }
        return;
    case VK_BACK: {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(editor, &event);
        return;
    }
    default:
        break;
    }
    // Drops the remaining control codes, such as Tab, Enter and Escape. The unsigned cast matters:
    // where char is signed, letters from 0x80 up would be negative and be dropped as well.
    if (static_cast<uint8_t>(key) < 0x20 || readOnly_) {
        return;
    }
    editor->insert(qt::ToQString(Cased(std::string(1, key))));
}

void CustomEdit::WndProc(Message& message) {
    switch (message.Msg) {
    case EM_GETSEL:
    case EM_SETSEL:
        SelectionMessage(message);
        return;
    case EM_GETMODIFY:
        message.Result = modified_ ? 1 : 0;
        return;
    case EM_SETMODIFY:
        modified_ = message.WParam != 0;
        return;
    case WM_GETDLGCODE:
        // Claims arrows and characters for the edit. Tab and Enter are not claimed, so they stay
        // available for moving between controls and for default buttons.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    case WM_GETTEXT: {
        const size_t room = message.WParam;
        auto* buffer = reinterpret_cast<char*>(message.LParam);
        message.Result = 0;
        if (buffer && room > 0) {
            // The room includes the terminating zero: with room for 4, "hello" is copied as "hel"
            // and the result is 3.
            const size_t count = std::min(room - 1, Text().size());
            std::memcpy(buffer, Text().data(), count);
            buffer[count] = '\0';
            message.Result = static_cast<intptr_t>(count);
        }
        return;
    }
    case WM_SETTEXT:
        SetText(message.LParam ? reinterpret_cast<const char*>(message.LParam) : "");
        message.Result = 1;
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        WinControl::WndProc(message);
        ShowFocus(message.Msg == WM_SETFOCUS);
        return;
    case CM_ENTER:
        // Entered other than by a click on it (by Tab, or from the program): the whole text is selected.
        if (autoSelect_ && (ControlState() & csLButtonDown) == 0 && !(native_->editor && native_->editor->clicking)) {
            SelectAll();
        }
        WinControl::WndProc(message);
        return;
    case CM_CTL3DCHANGED:
        WinControl::WndProc(message);
        if (borderStyle_ == BorderStyle::bsSingle) {
            if (HandleAllocated()) {
                RecreateWnd();
            }
            AdjustHeight();
        }
        return;
    case CM_FONTCHANGED:
        WinControl::WndProc(message);
        AdjustHeight();
        return;
    case WM_SETCURSOR:
        // Over its own window (the text) an edit without a cursor of its own shows the text cursor.
        if (GetCursor() == crDefault && message.WParam == Handle() &&
            static_cast<int16_t>(LoWord(static_cast<uintptr_t>(message.LParam))) == HTCLIENT) {
            SetCursorInUse(crIBeam);
            message.Result = 1;
            return;
        }
        WinControl::WndProc(message);
        return;
    case CM_TEXTCHANGED:
        // Text that came from the editor is already shown and counts as modified; only text set by
        // the program is checked, shown and marked unmodified.
        if (!fromEditor_) {
            // The nested message finds nothing left to mend, since casing and cutting a second
            // time change nothing. Returning here leaves Change to that nested message, so
            // OnChange runs once.
            if (Limited(Cased(Caption())) != Caption()) {
                // Text longer than the limit or in the other case, set past SetText: mend it, which comes
                // back here.
                SetCaption(Limited(Cased(Caption())));
                return;
            }
            modified_ = false;
            ShowText();
        }
        WinControl::WndProc(message);
        Change();
        return;
    default:
        WinControl::WndProc(message);
        return;
    }
}

// Keys reach the editor from here, at the end of message handling, so a key that a handler
// consumes earlier does not change the text.
void CustomEdit::DefaultHandler(Message& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
        EditKey(static_cast<uint16_t>(message.WParam));
        break;
    case WM_CHAR:
        TypeChar(static_cast<char>(message.WParam));
        break;
    default:
        WinControl::DefaultHandler(message);
        break;
    }
}

} // namespace kx::fw
