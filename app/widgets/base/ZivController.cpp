/*
 * Serves a form as its hidden helper for delayed notices, timer triggers and the validation of
 * entry fields. Edit, delay and focus requests go through PostNotice, which notes the object and
 * posts to a private window; WndProc later takes the note back and acts only if the object still
 * lives. Validation walks the components the form owns and shares the errorPending_ flag with the
 * fields, so that one error is not reported twice. FindController and ResolveController give other
 * code the form's controller.
 */
#include "app/widgets/base/ZivController.h"

#include "app/widgets/base/ZivEntryFieldLink.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/Zivcmd.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <algorithm>

namespace kx::widgets {

TZivController::TZivController(fw::Component* owner)
    : TZivComponent(owner), entryCommands_(std::make_unique<TZivCommandProcessor>()), epoch_(DefaultEpoch()) {
    timerPool_ = fw::Create<TZivTimerPool>(this);
    timerPool_->SetOnAllTriggers(TTriggerEvent::Of<&TZivController::DoOnTimerTrigger>(this));
}

TZivController::~TZivController() {
    entryCommands_.reset();
    // The pool calls DoOnTimerTrigger on this object, so it is freed while the controller's
    // members still stand.
    delete timerPool_;
    timerPool_ = nullptr;
    DestroyHandle();
}

int32_t TZivController::GetEpoch() {
    int32_t epoch = epoch_;
    if (OnGetEpoch) {
        // The handler may replace the value for this call only; the stored epoch stays as it was.
        OnGetEpoch(this, epoch);
    }
    return epoch;
}

void TZivController::SetEpoch(int32_t value) {
    // A value outside the range is ignored without an error, and the old epoch stays.
    if (value != epoch_ && value >= kMinEpoch && value <= kMaxEpoch) {
        epoch_ = value;
    }
}

fw::WindowHandle TZivController::GetHandle() {
    // The window is made on first use, so a controller that never posts anything has none.
    if (handle_ == 0) {
        handle_ = fw::AllocateHWnd([this](fw::Message& message) { WndProc(message); });
    }
    return handle_;
}

void TZivController::DestroyHandle() {
    if (handle_ != 0) {
        fw::DeallocateHWnd(handle_);
        handle_ = 0;
    }
    // Notices still under way to the old window will not be delivered, so their entries would
    // never be taken.
    pending_.clear();
}

void TZivController::PostNotice(uint32_t message, uintptr_t wParam, fw::Object* object) {
    const fw::WindowHandle window = GetHandle();
    if (object) {
        // Noted before posting, together with the serial number, which tells this object from a
        // later one at the same address. A null object needs no entry.
        pending_.push_back({message, object, object->ObjectSerial()});
    }
    if (!fw::PostMessage(window, message, wParam, reinterpret_cast<intptr_t>(object)) && object) {
        // The entry just added is the last one, so a failed post removes exactly its own.
        pending_.pop_back();
    }
}

bool TZivController::TakeNoticeObject(uint32_t message, intptr_t lParam, fw::Object*& object) {
    // The address is compared with the live objects before it is followed.
    object = reinterpret_cast<fw::Object*>(lParam);
    if (!object) {
        // A null sender is a valid notice and is passed on to the handler as null.
        return true;
    }
    // The oldest matching entry is taken, as posted messages arrive in order. If an object with
    // serial 7 is freed and one with serial 9 gets its address, the first message finds 7 and is
    // dropped, while the second finds 9 and goes through.
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingNotice& notice) {
        return notice.message == message && notice.object == object;
    });
    if (it == pending_.end()) {
        // Posted to the window by someone else: only the address can be checked.
        return fw::IsLiveObject(object);
    }
    const uint64_t serial = it->serial;
    pending_.erase(it);
    return fw::IsLiveObject(object, serial);
}

void TZivController::WndProc(fw::Message& message) {
    // Exceptions from handlers are dealt with here, as they must not pass out through the system's
    // window procedure call.
    try {
        fw::Object* object = nullptr;
        switch (message.Msg) {
        case OM_SETFOCUSCONTROL:
            if (TakeNoticeObject(message.Msg, message.LParam, object)) {
                if (auto* control = dynamic_cast<fw::WinControl*>(object)) {
                    control->Show();
                    // Asked only after Show, so that the answer reflects the control as shown.
                    if (control->CanFocus()) {
                        control->SetFocus();
                    }
                }
            }
            return;
        case OM_PREEDIT:
            // TakeNoticeObject has to stand first in the condition: it removes the pending entry
            // even when no handler is set. The other way round, entries would pile up.
            if (TakeNoticeObject(message.Msg, message.LParam, object) && OnPreEdit) {
                OnPreEdit(object, fw::FindControl(message.WParam));
            }
            return;
        case OM_POSTEDIT:
            if (TakeNoticeObject(message.Msg, message.LParam, object) && OnPostEdit) {
                OnPostEdit(object, fw::FindControl(message.WParam));
            }
            return;
        case OM_DELAYNOTIFY:
            if (TakeNoticeObject(message.Msg, message.LParam, object) && OnDelayNotify) {
                OnDelayNotify(object, fw::LoWord(message.WParam));
            }
            return;
        default:
            // A hidden window does nothing else with a message: it answers 0.
            message.Result = 0;
            return;
        }
    } catch (...) {
        fw::HandleException(this);
    }
}

void TZivController::DelayNotify(fw::Object* sender, uint16_t notifyCode) {
    // Without a handler nothing is posted. The edit notices are posted regardless, and their
    // handlers are looked up on delivery.
    if (OnDelayNotify) {
        PostNotice(OM_DELAYNOTIFY, notifyCode, sender);
    }
}

void TZivController::DoOnPreEdit(fw::Object* sender, fw::WinControl* losingControl) {
    // The control travels as a window handle and is looked up again on delivery; a control without
    // a window goes out as 0.
    const fw::WindowHandle losing = losingControl && losingControl->HandleAllocated() ? losingControl->Handle() : 0;
    PostNotice(OM_PREEDIT, losing, sender);
}

void TZivController::DoOnPostEdit(fw::Object* sender, fw::WinControl* gainingControl) {
    const fw::WindowHandle gaining = gainingControl && gainingControl->HandleAllocated() ? gainingControl->Handle() : 0;
    PostNotice(OM_POSTEDIT, gaining, sender);
}

void TZivController::DoOnError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg) {
    if (OnError) {
        OnError(sender, errorCode, errorMsg);
    } else {
        fw::MessageBox(errorMsg, "Error", fw::MB_OK | fw::MB_ICONERROR);
    }
}

void TZivController::DoOnTimerTrigger(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime) {
    if (OnTimerTrigger) {
        OnTimerTrigger(sender, handle, interval, elapsedTime);
    }
}

void TZivController::PostFocusControl(fw::WinControl* control) {
    PostNotice(OM_SETFOCUSCONTROL, 0, control);
}

bool TZivController::IsSpecialButton(fw::WindowHandle handle) {
    if (!OnIsSpecialControl) {
        return false;
    }
    bool special = false;
    OnIsSpecialControl(this, fw::FindControl(handle), special);
    return special;
}

void TZivController::MarkAsUninitialized(bool uninitialized) {
    // Only fields owned directly by the form are reached, and a controller with another kind of
    // owner does nothing.
    auto* form = dynamic_cast<fw::Form*>(Owner());
    if (!form) {
        return;
    }
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* field = dynamic_cast<TZivEntryFieldLink*>(form->Components(i))) {
            field->SetUninitialized(uninitialized);
        }
    }
}

TZivEntryFieldLink* TZivController::ValidateEntryFields() {
    return ValidateEntryFieldsEx(true, true);
}

TZivEntryFieldLink* TZivController::ValidateEntryFieldsEx(bool reportError, bool changeFocus) {
    auto* form = dynamic_cast<fw::Form*>(Owner());
    if (!form) {
        return nullptr;
    }
    TZivEntryFieldLink* invalid = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* field = dynamic_cast<TZivEntryFieldLink*>(form->Components(i));
        // With either flag set the walk stops at the first invalid field; with both off it goes
        // on, so that each field is validated, and still returns the first. If A is valid and B
        // and C are not, (true, true) reports B and never checks C, while (false, false) checks
        // all three and returns B.
        if (!field || field->ValidateContents(false) == 0) {
            continue;
        }
        if (reportError || changeFocus) {
            ReportInvalidField(*field, reportError, changeFocus);
            return field;
        }
        if (!invalid) {
            invalid = field;
        }
    }
    return invalid;
}

TZivEntryFieldLink* TZivController::ValidateTheseEntryFields(std::span<fw::Component* const> components) {
    for (fw::Component* component : components) {
        auto* field = dynamic_cast<TZivEntryFieldLink*>(component);
        // Null entries and components that are not entry fields fail the cast and are skipped.
        if (field && field->ValidateContents(false) != 0) {
            ReportInvalidField(*field, true, true);
            return field;
        }
    }
    return nullptr;
}

void TZivController::ReportInvalidField(TZivEntryFieldLink& field, bool reportError, bool changeFocus) {
    // The report must come before the focus move, which sets the flag that would suppress it. A
    // call that only reports leaves the flag alone, so the next call can report again.
    if (reportError && !errorPending_) {
        fw::PostMessage(field.FieldControl().Handle(), OM_REPORTERROR, field.LastErrorCode(), 0);
    }
    // The focus move marks the error pending: the field clears it when it gets the focus, and until then
    // no second report and no second move is posted.
    if (changeFocus && !errorPending_) {
        PostFocusControl(&field.FieldControl());
        errorPending_ = true;
    }
}

TZivController* FindController(const fw::Form* form) {
    if (!form) {
        return nullptr;
    }
    for (int i = 0; i < form->ComponentCount(); ++i) {
        // The first controller in the form's component order wins; one owned by a nested component
        // is not found.
        if (auto* controller = dynamic_cast<TZivController*>(form->Components(i))) {
            return controller;
        }
    }
    return nullptr;
}

void ResolveController(fw::Form* form, TZivController*& controller) {
    // A controller already set is kept, even if it belongs to another form.
    if (controller) {
        return;
    }
    controller = FindController(form);
    if (controller || !form) {
        return;
    }
    auto* made = fw::Create<TZivController>(form);
    try {
        made->SetName("ZivController1");
    } catch (...) {
        // If the name is refused, the new controller is freed and the caller's pointer stays null,
        // so no unnamed controller is left on the form.
        delete made;
        controller = nullptr;
        throw;
    }
    controller = made;
}

fw::Form* GetImmediateParentForm(const fw::Control* control) {
    // The search starts at the parent, so a form embedded in another does not simply find itself.
    return control ? fw::GetParentForm(control->Parent()) : nullptr;
}

} // namespace kx::widgets
