#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Form.h"
#include "framework/StringList.h"

#include <cstdint>
#include <memory>
#include <string>

// Components that keep a form's state in a settings store: the window's place, size and state (form
// state), or chosen published properties of the form's components (component state). They hook the form's
// OnCreate (restore), OnCloseQuery (save when closing is allowed) and OnDestroy (save when not saved yet).
namespace kx::widgets {

class TZivAbstractState : public TZivComponent {
public:
    // Raises EZivException (string 30337) unless the owner is a form.
    explicit TZivAbstractState(fw::Component* owner);
    ~TZivAbstractState() override;

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // The section as set, or the default section name when none was set.
    std::string Section() const;
    void SetSection(const std::string& section) { section_ = section; }
    // The section exactly as set (empty when never set).
    const std::string& StoredSection() const { return section_; }
    TZivAbstractStore* Storage() const { return storage_; }
    void SetStorage(TZivAbstractStore* storage);

    fw::Form* GetForm() const;
    void RestoreState();
    void SaveState();
    // Puts the form's own handlers back.
    void RestoreEvents();
    bool Restored() const { return restored_; }
    bool Saved() const { return saved_; }

    fw::NotifyEvent OnSaveState;
    fw::NotifyEvent OnRestoreState;

protected:
    virtual void RestoreStatePrim();
    virtual void SaveStatePrim();
    virtual void DoOnRestoreState();
    virtual void DoOnSaveState();
    virtual void SetEvents();
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    void FormCreate(fw::Object* sender);
    void FormCloseQuery(fw::Object* sender, bool& canClose);
    void FormDestroy(fw::Object* sender);

    // The form's handlers hold the link, never the component itself: a component freed while another one
    // has hooked the form over it leaves a link that passes the calls on to the handlers it had saved.
    struct HookLink;
    struct FormHook;

    bool active_ = true;
    std::string section_;
    TZivAbstractStore* storage_ = nullptr;
    bool destroying_ = false;
    bool restored_ = false;
    bool saved_ = false;
    std::shared_ptr<HookLink> link_;
};

// The default section of a component: a form's class name; a control's name after its form's name (or the
// form's class name when it has none) and "."; another component's name after its owner form's class name
// and "."; "" for none.
std::string GetDefaultSection(fw::Component* component);

enum class TZivFormStateOption : uint8_t { fsState, fsPosition, fsNoSize, fsColor, fsActiveControl, fsDefaultMonitor };
using TZivFormStateOptions = uint32_t; // bit n = option n
constexpr TZivFormStateOptions OptionBit(TZivFormStateOption option) {
    return TZivFormStateOptions{1} << static_cast<unsigned>(option);
}

class TZivFormState : public TZivAbstractState {
public:
    explicit TZivFormState(fw::Component* owner);
    ~TZivFormState() override;

    TZivFormStateOptions Options() const { return options_; }
    void SetOptions(TZivFormStateOptions options) { options_ = options; }

    void ReadFormState(fw::Control* form, const std::string& section);
    void WriteFormState(fw::Control* form, const std::string& section);
    // After a restore: the maximised position is the frame's outside corner; applied when the form shows.
    void UpdateFormState();

protected:
    void RestoreStatePrim() override;
    void SaveStatePrim() override;

private:
    TZivFormStateOptions options_ = 0;
};

class TZivComponentState : public TZivAbstractState {
public:
    explicit TZivComponentState(fw::Component* owner);
    ~TZivComponentState() override;

    fw::StringList& StoredProperties() { return storedProperties_; }
    void SetStoredProperties(const fw::StringList& list) { storedProperties_.Assign(list); }
    // Brings the stored list into line with the form's components (renamed ones keep their items).
    void UpdateStoredProperties();

protected:
    void RestoreStatePrim() override;
    void SaveStatePrim() override;
    void Loaded() override;

private:
    fw::StringList storedProperties_;
};

// Keeps all published properties of any object in a section of its store.
class TZivPersistentState : public TZivComponent {
public:
    explicit TZivPersistentState(fw::Component* owner);
    ~TZivPersistentState() override;

    TZivAbstractStore* Storage() const { return storage_; }
    void SetStorage(TZivAbstractStore* storage);
    void RestoreState(fw::Object* object, const std::string& section);
    void SaveState(fw::Object* object, const std::string& section);

protected:
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    TZivAbstractStore* storage_ = nullptr;
};

} // namespace kx::widgets
