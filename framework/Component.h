#pragma once

#include "framework/Persistent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Components: named objects that own other components, free what they own, tell each other about
// insertion and removal, and know whether they are still being loaded.
//
// A component joins its owner's list in its constructor. The owner's insertion notice is sent by
// Create<T>() once the new object is complete, so that receivers can tell its class; components are
// therefore made with Create<T>(owner, ...) and freed with delete.
//
// Forms are built in code between BeginLoading() and EndLoading() on the form (or any root component):
// every component created meanwhile below it is in the loading state, and EndLoading() calls Loaded() on
// the root and then on each of them in creation order, which ends their loading state.
namespace kx::fw {

enum class Operation { opInsert, opRemove };

enum ComponentStateBits : uint32_t {
    csLoading = 0x01,
    csReading = 0x02,
    csWriting = 0x04,
    csDestroying = 0x08,
    csDesigning = 0x10,
    csAncestor = 0x20,
    csUpdating = 0x40
};

// True when Name can name a component: a letter or "_" followed by letters, digits and "_".
bool IsValidIdent(const std::string& name);
// Raises EComponentError unless Name is a valid component name.
void CheckComponentName(const std::string& name);

class Component : public Persistent {
public:
    explicit Component(Component* owner);
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Component* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Renames; an invalid name or one another component of the same owner bears raises EComponentError.
    virtual void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned component at Index (EListError outside the list).
    Component* Components(int index) const;
    int ComponentIndex() const;
    // The owned component of that name (compared without regard to case), or null.
    Component* FindComponent(const std::string& name) const;

    uint32_t ComponentState() const { return state_; }
    bool Loading() const { return (state_ & csLoading) != 0; }
    bool Designing() const { return (state_ & csDesigning) != 0; }
    bool Destroying() const { return (state_ & csDestroying) != 0; }
    // Puts this component and everything it owns into or out of the design state.
    void SetDesigning(bool designing);

    // Asks Component to tell this one when it is freed (both ways).
    void FreeNotification(Component* component);
    void RemoveFreeNotification(Component* component);

    // Frees every owned component, the last first.
    void DestroyComponents();

    void BeginLoading();
    void EndLoading();

    // Sends the insertion notice for a component that joined this owner (called by Create<T>).
    void NotifyInserted(Component* component) { Notification(component, Operation::opInsert); }

protected:
    // Told about components inserted into or removed from the owner tree and about freed components
    // this one asked to hear of; the base forgets a removed component and passes the notice on to
    // every owned component.
    virtual void Notification(Component* component, Operation operation);
    // Runs once after loading; the base ends the loading state.
    virtual void Loaded();
    // Marks this component and everything it owns as being destroyed.
    void MarkDestroying();

private:
    struct LoadingSession;

    void RemoveFromOwner();
    LoadingSession* FindLoadingSession();

    Component* owner_;
    std::string name_;
    std::vector<Component*> components_;
    std::vector<Component*> freeNotifies_;
    uint32_t state_ = 0;
    std::unique_ptr<LoadingSession> loading_;
    Component* loadingRoot_ = nullptr;
};

template <class T, class... Args> T* Create(Component* owner, Args&&... args) {
    T* component = new T(owner, std::forward<Args>(args)...);
    if (owner) {
        owner->NotifyInserted(component);
    }
    return component;
}

} // namespace kx::fw
