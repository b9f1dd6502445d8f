#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/base/ZivTimerPool.h"
#include "framework/Messages.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace kx::fw {
class Control;
class Form;
class WinControl;
} // namespace kx::fw

// The form's controller: the invisible component the entry controls of one form share. It holds their
// command processor, entry options, century epoch, insert mode and error state, a timer pool, and a hidden
// window through which notices are posted so that they run once the message that caused them (a focus
// change, say) has been handled. The notices arrive as its events.
//
// A notice that carries an object (the control entered or left, a sender) may arrive after that object
// was freed: the controller notes each object's serial number when it posts and drops the notice on
// arrival when the object no longer lives.
namespace kx::widgets {

class TZivCommandProcessor;
class TZivEntryFieldLink;

// Options that the form's entry fields read, in this order as bits of one byte.
enum TZivBaseEFOption : uint8_t {
    efoAutoAdvanceChar,
    efoAutoAdvanceLeftRight,
    efoAutoAdvanceUpDown,
    efoAutoSelect,
    efoBeepOnError,
    efoInsertPushes
};
using TZivBaseEFOptions = uint8_t;
constexpr TZivBaseEFOptions EfoBit(TZivBaseEFOption option) {
    return static_cast<TZivBaseEFOptions>(1u << option);
}
// The options a new controller starts with (the ones forms usually store).
constexpr TZivBaseEFOptions kDefaultEntryOptions =
    EfoBit(efoAutoSelect) | EfoBit(efoBeepOnError) | EfoBit(efoInsertPushes);

using TDelayNotifyEvent = std::function<void(fw::Object* sender, uint16_t notifyCode)>;
using TDataErrorEvent = std::function<void(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg)>;
// Epoch arrives holding the stored epoch; the handler leaves the one to use.
using TGetEpochEvent = std::function<void(fw::Object* sender, int32_t& epoch)>;
// Special arrives false; true lets Control take the focus without the field being left validating.
using TIsSpecialControlEvent = std::function<void(fw::Object* sender, fw::WinControl* control, bool& special)>;
using TPostEditEvent = std::function<void(fw::Object* sender, fw::WinControl* gainingControl)>;
using TPreEditEvent = std::function<void(fw::Object* sender, fw::WinControl* losingControl)>;

class TZivController : public TZivComponent {
public:
    // The first and last epochs SetEpoch accepts.
    static constexpr int32_t kMinEpoch = 1600;
    static constexpr int32_t kMaxEpoch = 3999;

    explicit TZivController(fw::Component* owner);
    ~TZivController() override;

    TZivBaseEFOptions EntryOptions() const { return entryOptions_; }
    void SetEntryOptions(TZivBaseEFOptions options) { entryOptions_ = options; }
    bool HasEntryOption(TZivBaseEFOption option) const { return (entryOptions_ & EfoBit(option)) != 0; }

    // Owned; holds the built-in tables "Default" (active), "WordStar" and "Grid" to begin with.
    TZivCommandProcessor& EntryCommands() { return *entryCommands_; }

    // The stored epoch, or what OnGetEpoch leaves when it is assigned (which is not stored).
    int32_t GetEpoch();
    int32_t Epoch() { return GetEpoch(); }
    // Stores Value when it differs and lies in 1600..3999; anything else is ignored.
    void SetEpoch(int32_t value);

    // A validation error has been posted and not yet shown; the field that gets the focus clears it.
    bool ErrorPending() const { return errorPending_; }
    void SetErrorPending(bool pending) { errorPending_ = pending; }
    // The text of the last error an entry field reported.
    const std::string& ErrorText() const { return errorText_; }
    void SetErrorText(const std::string& text) { errorText_ = text; }
    // Insert (true) or overtype mode, shared by the form's entry fields.
    bool InsertMode() const { return insertMode_; }
    void SetInsertMode(bool insertMode) { insertMode_ = insertMode; }

    // Owned; every trigger it fires is passed on to OnTimerTrigger.
    TZivTimerPool& TimerPool() { return *timerPool_; }

    // The hidden notice window, made on first use.
    fw::WindowHandle GetHandle();
    fw::WindowHandle Handle() { return GetHandle(); }
    bool HandleAllocated() const { return handle_ != 0; }
    // Releases the hidden window; notices still queued for it are dropped.
    void DestroyHandle();

    // Posts OM_DELAYNOTIFY (WParam the code, LParam Sender) when OnDelayNotify is assigned; otherwise does
    // nothing, and makes no window either.
    void DelayNotify(fw::Object* sender, uint16_t notifyCode);
    // An entry control was entered (from LosingControl, which may be null) or left (for GainingControl).
    // Both post, so the events run once the focus change is complete; whether a handler is assigned is
    // asked when the notice arrives.
    virtual void DoOnPreEdit(fw::Object* sender, fw::WinControl* losingControl);
    virtual void DoOnPostEdit(fw::Object* sender, fw::WinControl* gainingControl);
    // Reports an entry error: OnError when assigned, else a modal error box showing ErrorMsg.
    virtual void DoOnError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg);
    virtual void DoOnTimerTrigger(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime);
    // Posts OM_SETFOCUSCONTROL for Control: once it arrives the control is shown and, when it can take the
    // focus, focused. Entry fields move the focus back to themselves this way.
    void PostFocusControl(fw::WinControl* control);

    // Whether the window may take the focus without the field being left validating: OnIsSpecialControl's
    // answer for the window's control (null when the handle names none), false when unassigned.
    virtual bool IsSpecialButton(fw::WindowHandle handle);

    // Sets the uninitialized flag of every entry field the owning form holds.
    void MarkAsUninitialized(bool uninitialized);
    // ValidateEntryFieldsEx(true, true).
    TZivEntryFieldLink* ValidateEntryFields();
    // Validates the entry fields the owning form holds, in component order. With ReportError or
    // ChangeFocus it stops at the first invalid field, posts the error report (ReportError) and the focus
    // move (ChangeFocus) as ValidateTheseEntryFields does, and returns the field. With neither it validates
    // every field and returns the first invalid one. Null when all are valid or the owner is no form.
    TZivEntryFieldLink* ValidateEntryFieldsEx(bool reportError, bool changeFocus);
    // Validates the entry fields among Components in order (others are skipped). At the first invalid one:
    // unless an error is already pending, posts OM_REPORTERROR (WParam its last error code) to its window and
    // the focus move to it, and marks the error pending; returns the field. Null when all are valid.
    TZivEntryFieldLink* ValidateTheseEntryFields(std::span<fw::Component* const> components);

    TDelayNotifyEvent OnDelayNotify;
    TDataErrorEvent OnError;
    TGetEpochEvent OnGetEpoch;
    TIsSpecialControlEvent OnIsSpecialControl;
    TPostEditEvent OnPostEdit;
    TPreEditEvent OnPreEdit;
    TTriggerEvent OnTimerTrigger;

private:
    // A posted notice's object and its serial number when posted.
    struct PendingNotice {
        uint32_t message;
        const fw::Object* object;
        uint64_t serial;
    };

    void WndProc(fw::Message& message);
    // Posts Message to the hidden window with Object in LParam, noting the object's serial.
    void PostNotice(uint32_t message, uintptr_t wParam, fw::Object* object);
    // The object a notice carries in LParam, or null, with whether it still lives (a null object counts as
    // live: the notice carries none).
    bool TakeNoticeObject(uint32_t message, intptr_t lParam, fw::Object*& object);
    // Posts the error report and the focus move for an invalid field, as asked and unless an error is
    // already pending.
    void ReportInvalidField(TZivEntryFieldLink& field, bool reportError, bool changeFocus);

    TZivBaseEFOptions entryOptions_ = kDefaultEntryOptions;
    std::unique_ptr<TZivCommandProcessor> entryCommands_;
    int32_t epoch_;
    bool errorPending_ = false;
    std::string errorText_;
    fw::WindowHandle handle_ = 0;
    bool insertMode_ = true;
    TZivTimerPool* timerPool_ = nullptr;
    std::deque<PendingNotice> pending_;
};

// The first component the form owns that is a controller, in component order; null when none (or no
// form).
TZivController* FindController(const fw::Form* form);
// Leaves a controller in Controller: the one given, else the form's, else a new one the form owns,
// named "ZivController1". When that name is taken the new controller is freed, Controller becomes null
// and the naming error passes on.
void ResolveController(fw::Form* form, TZivController*& controller);
// The first form among the control's parents (the control itself is not looked at), or null.
fw::Form* GetImmediateParentForm(const fw::Control* control);

} // namespace kx::widgets
