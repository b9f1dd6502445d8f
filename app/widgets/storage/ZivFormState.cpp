#include "app/widgets/storage/ZivFormState.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivstr.h"
#include "app/widgets/storage/ZivDataFiler.h"
#include "framework/Application.h"
#include "framework/Format.h"
#include "framework/Screen.h"
#include "framework/TypeInfo.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace kx::widgets {

namespace {

constexpr uint16_t kOnlyOnFormsStr = 30337;
// "NormalPos" holds its numbers separated by commas, blanks or both.
constexpr std::string_view kPosDelimiters = " ,";

// The text as one decimal 32-bit integer (an optional sign, digits, nothing else), or Default.
int32_t StrToIntDef(const std::string& text, int32_t defaultValue) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return defaultValue;
        }
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) {
        return defaultValue;
    }
    return value;
}

// The N-th number of a "NormalPos" text, or Default when there is none or it is no integer.
int32_t PosWord(int n, const std::string& text, int32_t defaultValue) {
    return StrToIntDef(ExtractWord(n, text, kPosDelimiters), defaultValue);
}

// Whether a control of a form that is still hidden could take the focus once the form shows: it and every
// parent below the form are visible and enabled. The form's own visibility is left out on purpose, since
// state is restored while the form is being created, before it is first shown.
bool CanFocusOnForm(const fw::WinControl* control, const fw::Form* form) {
    for (const fw::Control* c = control; c && c != form; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) {
            return false;
        }
    }
    return fw::GetParentForm(control) == form;
}

// Whether a rectangle's edges, and its width and height, all fit the 32-bit coordinates of a control.
bool FitsCoordinates(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const auto fits = [](int64_t value) {
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    };
    return fits(left) && fits(top) && fits(right) && fits(bottom) && fits(right - left) && fits(bottom - top);
}

// The largest size a window with the given border takes: the desktop over all monitors, with the frame on
// both sides.
fw::Size LargestWindowSize(fw::FormBorderStyle border) {
    fw::Rect desktop{0, 0, fw::Screen::Width(), fw::Screen::Height()};
    for (int i = 0; i < fw::Screen::MonitorCount(); ++i) {
        const fw::Rect bounds = fw::Screen::Monitor(i).Bounds;
        desktop = fw::Rect{std::min(desktop.Left, bounds.Left), std::min(desktop.Top, bounds.Top),
                           std::max(desktop.Right, bounds.Right), std::max(desktop.Bottom, bounds.Bottom)};
    }
    const fw::Size frame = fw::FrameSize(border);
    return fw::Size{desktop.Width() + 2 * frame.Width, desktop.Height() + 2 * frame.Height};
}

fw::WindowState ShowCmdToWindowState(int32_t showCmd) {
    switch (showCmd) {
    case fw::SW_SHOWMINIMIZED:
    case fw::SW_MINIMIZE:
        return fw::WindowState::wsMinimized;
    case fw::SW_SHOWMAXIMIZED:
        return fw::WindowState::wsMaximized;
    default:
        return fw::WindowState::wsNormal;
    }
}

// Runs Fn with the store open and closes it again, also when Fn raises.
template <class Fn> void WithStoreOpen(TZivAbstractStore& store, Fn&& fn) {
    const TZivStoreOpener opened(store);
    fn();
}

// Runs Fn with a filer on Section of the store, the store open meanwhile; nothing without a store.
template <class Fn> void WithFiler(TZivAbstractStore* store, const std::string& section, Fn&& fn) {
    if (!store) {
        return;
    }
    WithStoreOpen(*store, [&] {
        TZivDataFiler filer;
        filer.SetSection(section);
        filer.SetStore(store);
        fn(filer);
    });
}

} // namespace

// ---- TZivAbstractState ----

TZivAbstractState::TZivAbstractState(fw::Component* owner) : TZivComponent(owner) {
    if (!dynamic_cast<fw::Form*>(owner)) {
        throw EZivException(GetZivStr(kOnlyOnFormsStr));
    }
}

// The form's three handlers while a state component has hooked them: each calls the component's own handler
// while it lives, and otherwise passes the call on to the handler the form had before.
struct TZivAbstractState::HookLink {
    TZivAbstractState* state = nullptr;
    fw::NotifyEvent previousOnCreate;
    fw::NotifyEvent previousOnDestroy;
    fw::CloseQueryEvent previousOnCloseQuery;
};

// The hook of all three events: OnCreate or OnDestroy by its flag, OnCloseQuery by its arguments. It copies its
// link first: the handler it runs may replace the form's handlers, and with them the hook.
struct TZivAbstractState::FormHook {
    std::shared_ptr<HookLink> link;
    bool create = false;

    void operator()(fw::Object* sender) const {
        const std::shared_ptr<HookLink> keep = link;
        if (keep->state) {
            create ? keep->state->FormCreate(sender) : keep->state->FormDestroy(sender);
        } else if (const fw::NotifyEvent& previous = create ? keep->previousOnCreate : keep->previousOnDestroy;
                   previous) {
            previous(sender);
        }
    }
    void operator()(fw::Object* sender, bool& canClose) const {
        const std::shared_ptr<HookLink> keep = link;
        if (keep->state) {
            keep->state->FormCloseQuery(sender, canClose);
        } else if (keep->previousOnCloseQuery) {
            keep->previousOnCloseQuery(sender, canClose);
        }
    }
};

TZivAbstractState::~TZivAbstractState() {
    // Freed on its own while its form lives on: the form gets its own handlers back, so that nothing calls
    // into this object any more. When the form itself is going, its handlers go with it.
    if (link_ && !Destroying() && Owner() && !Owner()->Destroying()) {
        RestoreEvents();
    }
    if (link_) {
        link_->state = nullptr;
    }
}

std::string TZivAbstractState::Section() const {
    if (section_.empty()) {
        return GetDefaultSection(const_cast<TZivAbstractState*>(this));
    }
    return section_;
}

void TZivAbstractState::SetStorage(TZivAbstractStore* storage) {
    if (storage_ == storage) {
        return;
    }
    if (storage_) {
        storage_->RemoveFreeNotification(this);
    }
    storage_ = storage;
    if (storage_) {
        storage_->FreeNotification(this);
    }
}

fw::Form* TZivAbstractState::GetForm() const {
    fw::Component* owner = Owner();
    if (auto* form = dynamic_cast<fw::Form*>(owner)) {
        return form;
    }
    return owner ? dynamic_cast<fw::Form*>(owner->Owner()) : nullptr;
}

void TZivAbstractState::RestoreState() {
    saved_ = false;
    RestoreStatePrim();
    restored_ = true;
    DoOnRestoreState();
}

void TZivAbstractState::SaveState() {
    // An active component whose state was never restored leaves the stored state alone.
    if (restored_ || !active_) {
        SaveStatePrim();
        DoOnSaveState();
        saved_ = true;
    }
}

void TZivAbstractState::RestoreEvents() {
    if (!link_) {
        return;
    }
    // A handler that is still this component's own hook gets the form's previous handler back. One that
    // another state component hooked over keeps its place in that chain: the link then passes calls on.
    if (fw::Form* form = GetForm()) {
        const auto ownHook = [this](const auto& event) {
            const auto* hook = event.template target<FormHook>();
            return hook && hook->link == link_;
        };
        if (ownHook(form->OnCreate)) {
            form->OnCreate = link_->previousOnCreate;
        }
        if (ownHook(form->OnDestroy)) {
            form->OnDestroy = link_->previousOnDestroy;
        }
        if (ownHook(form->OnCloseQuery)) {
            form->OnCloseQuery = link_->previousOnCloseQuery;
        }
    }
    link_->state = nullptr;
    link_.reset();
}

void TZivAbstractState::RestoreStatePrim() {}

void TZivAbstractState::SaveStatePrim() {}

void TZivAbstractState::DoOnRestoreState() {
    if (OnRestoreState) {
        OnRestoreState(this);
    }
}

void TZivAbstractState::DoOnSaveState() {
    if (OnSaveState) {
        OnSaveState(this);
    }
}

void TZivAbstractState::SetEvents() {
    fw::Form* form = GetForm();
    if (!form || link_) {
        return;
    }
    link_ = std::make_shared<HookLink>();
    link_->state = this;
    link_->previousOnCreate = form->OnCreate;
    link_->previousOnDestroy = form->OnDestroy;
    link_->previousOnCloseQuery = form->OnCloseQuery;
    form->OnCreate = FormHook{link_, true};
    form->OnDestroy = FormHook{link_, false};
    form->OnCloseQuery = FormHook{link_, false};
}

void TZivAbstractState::Loaded() {
    const bool wasLoading = Loading();
    TZivComponent::Loaded();
    if (wasLoading && !Designing()) {
        SetEvents();
    }
}

void TZivAbstractState::Notification(fw::Component* component, fw::Operation operation) {
    TZivComponent::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == storage_) {
        active_ = false;
        storage_ = nullptr;
    }
}

void TZivAbstractState::FormCreate(fw::Object* sender) {
    // The handler is copied first: it may replace the form's handlers while it runs.
    const fw::NotifyEvent previous = link_ ? link_->previousOnCreate : nullptr;
    if (previous) {
        previous(sender);
    }
    if (active_) {
        try {
            RestoreState();
        } catch (...) {
            fw::HandleException(this);
        }
    }
}

void TZivAbstractState::FormCloseQuery(fw::Object* sender, bool& canClose) {
    const fw::CloseQueryEvent previous = link_ ? link_->previousOnCloseQuery : nullptr;
    if (previous) {
        previous(sender, canClose);
    }
    fw::Form* form = GetForm();
    if (canClose && active_ && form && form->HandleAllocated()) {
        try {
            SaveState();
        } catch (...) {
            fw::HandleException(this);
        }
    }
}

void TZivAbstractState::FormDestroy(fw::Object* sender) {
    const fw::NotifyEvent previous = link_ ? link_->previousOnDestroy : nullptr;
    if (active_ && !saved_) {
        destroying_ = true;
        try {
            SaveState();
        } catch (...) {
            fw::HandleException(this);
        }
        destroying_ = false;
    }
    if (previous) {
        previous(sender);
    }
}

// ---- GetDefaultSection ----

std::string GetDefaultSection(fw::Component* component) {
    if (!component) {
        return {};
    }
    if (auto* form = dynamic_cast<fw::Form*>(component)) {
        return fw::ClassNameOf(form);
    }
    if (auto* control = dynamic_cast<fw::Control*>(component)) {
        if (fw::Form* form = GetImmediateParentForm(control)) {
            const std::string prefix = form->Name().empty() ? fw::ClassNameOf(form) : form->Name();
            return prefix + "." + control->Name();
        }
        if (control->Parent()) {
            return control->Parent()->Name() + "." + control->Name();
        }
        return control->Name();
    }
    if (auto* form = dynamic_cast<fw::Form*>(component->Owner())) {
        return fw::ClassNameOf(form) + "." + component->Name();
    }
    return component->Name();
}

// ---- TZivFormState ----

TZivFormState::TZivFormState(fw::Component* owner) : TZivAbstractState(owner) {
    // The base has made sure the owner is a form.
    options_ = OptionBit(TZivFormStateOption::fsState) | OptionBit(TZivFormStateOption::fsPosition);
}

TZivFormState::~TZivFormState() = default;

void TZivFormState::WriteFormState(fw::Control* control, const std::string& section) {
    auto* form = dynamic_cast<fw::Form*>(control);
    TZivAbstractStore* store = Storage();
    if (!form || !store) {
        return;
    }
    WithStoreOpen(*store, [&] {
        fw::WindowPlacement placement = form->GetWindowPlacement();
        if (form == fw::MainForm() && fw::IsApplicationMinimized()) {
            placement.ShowCmd = fw::SW_SHOWMINIMIZED;
        }
        if (form->Style() == fw::FormStyle::fsMDIChild && form->GetWindowState() == fw::WindowState::wsMinimized) {
            placement.Flags |= fw::WPF_SETMINPOSITION;
        }
        const fw::Rect& r = placement.NormalPosition;
        store->WriteString(section, "Flags", std::to_string(placement.Flags));
        store->WriteString(section, "ShowCmd", std::to_string(placement.ShowCmd));
        store->WriteString(section, "NormalPos",
                           std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                               std::to_string(r.Bottom));
        store->WriteInteger(section, "PixelsPerInch", form->PixelsPerInch());
        if (options_ & OptionBit(TZivFormStateOption::fsDefaultMonitor)) {
            store->WriteInteger(section, "DefaultMonitor", static_cast<int32_t>(form->GetDefaultMonitor()));
        }
        store->WriteInteger(section, "Color", form->GetColor());
    });
}

void TZivFormState::ReadFormState(fw::Control* control, const std::string& section) {
    auto* form = dynamic_cast<fw::Form*>(control);
    TZivAbstractStore* store = Storage();
    if (!form || !store) {
        return;
    }
    const auto has = [this](TZivFormStateOption option) { return (options_ & OptionBit(option)) != 0; };
    if (!has(TZivFormStateOption::fsState) && !has(TZivFormStateOption::fsPosition)) {
        return;
    }
    WithStoreOpen(*store, [&] {
        // Values saved at another resolution are not scaled: nothing is restored.
        if (store->ReadInteger(section, "PixelsPerInch", form->PixelsPerInch()) != form->PixelsPerInch()) {
            return;
        }

        fw::WindowPlacement placement = form->GetWindowPlacement();
        placement.ShowCmd = fw::SW_HIDE;
        if (has(TZivFormStateOption::fsPosition)) {
            placement.Flags =
                static_cast<uint32_t>(store->ReadInteger(section, "Flags", static_cast<int32_t>(placement.Flags)));
            const std::string pos = store->ReadString(section, "NormalPos", "");
            if (!pos.empty()) {
                // A restored position is the form's own: it no longer places itself when shown.
                form->SetPosition(fw::FormPosition::poDesigned);
                if (has(TZivFormStateOption::fsNoSize)) {
                    const int32_t left = PosWord(1, pos, form->Left());
                    const int32_t top = PosWord(2, pos, form->Top());
                    // A damaged file may hold a corner so far out that the form's far edges leave the
                    // coordinates: such a corner is not taken.
                    if (FitsCoordinates(left, top, int64_t{left} + form->Width(), int64_t{top} + form->Height())) {
                        form->SetTop(top);
                        form->SetLeft(left);
                    }
                } else {
                    const int64_t left = PosWord(1, pos, form->Left());
                    const int64_t top = PosWord(2, pos, form->Top());
                    int64_t right = PosWord(3, pos, form->Left() + form->Width());
                    int64_t bottom = PosWord(4, pos, form->Top() + form->Height());
                    const fw::FormBorderStyle border = form->BorderStyle();
                    if (border != fw::FormBorderStyle::bsSizeable && border != fw::FormBorderStyle::bsSizeToolWin) {
                        // A form the user cannot size keeps its size.
                        right = left + form->Width();
                        bottom = top + form->Height();
                    }
                    // No window is made larger than the desktop with the frame on both sides, as the window
                    // system's largest tracking size keeps it: a damaged file cannot ask for a window
                    // whose picture does not fit in memory.
                    const fw::Size largest = LargestWindowSize(border);
                    right = std::min(right, left + largest.Width);
                    bottom = std::min(bottom, top + largest.Height);
                    // Edges so far apart that the size does not fit the coordinates come from a damaged
                    // file: like a rectangle with no width, they change nothing.
                    if (right > left && FitsCoordinates(left, top, right, bottom)) {
                        placement.NormalPosition = fw::Rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                                            static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
                        form->SetWindowPlacement(placement);
                    }
                }
            }
        }

        if (has(TZivFormStateOption::fsState)) {
            const fw::WindowState state = ShowCmdToWindowState(store->ReadInteger(section, "ShowCmd", 0));
            if (state == fw::WindowState::wsMinimized && form == fw::MainForm()) {
                // The main form minimises the whole application, once the form is up.
                fw::PostApplicationMinimize();
                return;
            }
            form->SetWindowState(state);
        }

        if (has(TZivFormStateOption::fsDefaultMonitor)) {
            const std::string text = store->ReadString(section, "DefaultMonitor", "");
            constexpr int32_t kNotANumber = -1;
            const int32_t monitor = StrToIntDef(text, kNotANumber);
            // Only the ordinals of the choice are taken; anything else is ignored.
            if (monitor >= static_cast<int32_t>(fw::DefaultMonitor::dmDesktop) &&
                monitor <= static_cast<int32_t>(fw::DefaultMonitor::dmActiveForm)) {
                form->SetDefaultMonitor(static_cast<fw::DefaultMonitor>(monitor));
            }
        }

        if (has(TZivFormStateOption::fsColor)) {
            form->SetColor(store->ReadInteger(section, "Color", form->GetColor()));
        }

        form->Repaint();
    });
}

void TZivFormState::UpdateFormState() {
    fw::Form* form = GetForm();
    if (!form || !form->HandleAllocated() || Loading()) {
        return;
    }
    fw::WindowPlacement placement = form->GetWindowPlacement();
    // Maximised, the window's frame lies just outside the screen's work area.
    const fw::Size frame = fw::FrameSize(form->BorderStyle());
    placement.MaxPosition = fw::Point{-frame.Width, -frame.Height};
    if (form->Visible()) {
        form->SetWindowPlacement(placement);
    }
}

void TZivFormState::RestoreStatePrim() {
    TZivAbstractStore* store = Storage();
    fw::Form* form = GetForm();
    if (!store) {
        return;
    }
    WithStoreOpen(*store, [&] {
        ReadFormState(form, StoredSection());
        if ((options_ & OptionBit(TZivFormStateOption::fsActiveControl)) && form) {
            const std::string name = store->ReadString(StoredSection(), "ActiveControl", "");
            auto* control = name.empty() ? nullptr : dynamic_cast<fw::WinControl*>(form->FindComponent(name));
            if (control && CanFocusOnForm(control, form)) {
                form->SetActiveControl(control);
            }
        }
        UpdateFormState();
    });
}

void TZivFormState::SaveStatePrim() {
    TZivAbstractStore* store = Storage();
    fw::Form* form = GetForm();
    if (!store) {
        return;
    }
    WithStoreOpen(*store, [&] {
        WriteFormState(form, StoredSection());
        if ((options_ & OptionBit(TZivFormStateOption::fsActiveControl)) && form && form->ActiveControl()) {
            store->WriteString(StoredSection(), "ActiveControl", form->ActiveControl()->Name());
        }
    });
}

// ---- TZivComponentState ----

TZivComponentState::TZivComponentState(fw::Component* owner) : TZivAbstractState(owner) {}

TZivComponentState::~TZivComponentState() = default;

void TZivComponentState::UpdateStoredProperties() {
    UpdateStoredList(GetForm(), &storedProperties_, false);
}

void TZivComponentState::RestoreStatePrim() {
    WithFiler(Storage(), StoredSection(), [&](TZivDataFiler& filer) {
        try {
            filer.LoadObjectsProps(GetForm(), &storedProperties_);
        } catch (...) {
            // A value that cannot be loaded leaves its property as it was.
        }
    });
}

void TZivComponentState::SaveStatePrim() {
    WithFiler(Storage(), StoredSection(),
              [&](TZivDataFiler& filer) { filer.StoreObjectsProps(GetForm(), &storedProperties_); });
}

void TZivComponentState::Loaded() {
    TZivAbstractState::Loaded();
    // The stored items name the form's components: each item is tied to the component it names, and items
    // naming no component are dropped.
    UpdateStoredList(GetForm(), &storedProperties_, true);
}

// ---- TZivPersistentState ----

TZivPersistentState::TZivPersistentState(fw::Component* owner) : TZivComponent(owner) {}

TZivPersistentState::~TZivPersistentState() = default;

void TZivPersistentState::SetStorage(TZivAbstractStore* storage) {
    if (storage_ == storage) {
        return;
    }
    if (storage_) {
        storage_->RemoveFreeNotification(this);
    }
    storage_ = storage;
    if (storage_) {
        storage_->FreeNotification(this);
    }
}

void TZivPersistentState::RestoreState(fw::Object* object, const std::string& section) {
    WithFiler(storage_, section, [&](TZivDataFiler& filer) {
        try {
            filer.LoadAllProperties(object);
        } catch (...) {
            // A value that cannot be loaded leaves its property as it was.
        }
    });
}

void TZivPersistentState::SaveState(fw::Object* object, const std::string& section) {
    WithFiler(storage_, section, [&](TZivDataFiler& filer) { filer.StoreAllProperties(object); });
}

void TZivPersistentState::Notification(fw::Component* component, fw::Operation operation) {
    TZivComponent::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == storage_) {
        storage_ = nullptr;
    }
}

} // namespace kx::widgets
