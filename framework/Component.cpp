/*
 * Keeps a tree of components in which an owner holds plain pointers to the components it must
 * delete. A constructor appends to the owner's list; the destructor tells its notification
 * partners, deletes what it owns from the back and then leaves its owner. Notification lists are
 * kept on both sides, so whichever partner goes first can strike itself from the other. A loading
 * session hung on a root records the components built below it, and ending the session runs Loaded
 * on the surviving entries in order.
 */
#include "framework/Component.h"

#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/Text.h"

#include <algorithm>
#include <cctype>

namespace kx::fw {

void Persistent::Assign(const Persistent&) {
    throw EConvertError("Cannot assign between objects of different classes");
}

bool IsValidIdent(const std::string& name) {
    // The casts matter: a plain char may be negative, and the character tests are undefined for
    // such values. Testing the first character apart is what rejects "1a" while "a1" and "_" pass.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

void CheckComponentName(const std::string& name) {
    if (!IsValidIdent(name)) {
        throw EComponentError(Format("Component name \"%s\" is not a valid identifier", {name}));
    }
}

namespace {} // namespace

// The components created below a root between BeginLoading and EndLoading, in creation order.
struct Component::LoadingSession {
    // The root is entry 0. A component destroyed during the session leaves a null in its slot.
    std::vector<Component*> loaded;
    bool finishing = false;
};

Component::Component(Component* owner) : owner_(owner) {
    if (owner_) {
        owner_->components_.push_back(this);
        if (owner_->Designing()) {
            state_ |= csDesigning;
        }
    }
    // Must follow the setting of owner_, since the search climbs the owner chain from there.
    if (LoadingSession* session = FindLoadingSession()) {
        state_ |= csLoading;
        session->loaded.push_back(this);
    }
}

Component::~Component() {
    MarkDestroying();
    // The list is read afresh on each turn and the pair is unlinked on both sides before the call,
    // because the receiver may free or unlink other components while it is told.
    while (!freeNotifies_.empty()) {
        Component* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        std::erase(other->freeNotifies_, this);
        other->Notification(this, Operation::opRemove);
    }
    DestroyComponents();
    RemoveFromOwner();
    if (loadingRoot_ && loadingRoot_->loading_) {
        // Nulled rather than erased: EndLoading may be walking this vector by index, and the later
        // entries must keep their places.
        std::replace(loadingRoot_->loading_->loaded.begin(), loadingRoot_->loading_->loaded.end(),
                     static_cast<Component*>(this), static_cast<Component*>(nullptr));
    }
}

// Finds the nearest session above this component and remembers its root for the destructor. A
// session that is finishing ends the search with null, even if a higher ancestor has one of its
// own.
Component::LoadingSession* Component::FindLoadingSession() {
    for (Component* c = owner_; c; c = c->owner_) {
        if (c->loading_) {
            if (c->loading_->finishing) {
                return nullptr;
            }
            loadingRoot_ = c;
            return c->loading_.get();
        }
    }
    return nullptr;
}

void Component::SetName(const std::string& name) {
    if (name == name_) {
        return;
    }
    // An empty name skips both checks, so several siblings may be unnamed. Changing only the case,
    // "Button1" to "BUTTON1", finds this component itself and is let through. A throw leaves the
    // old name in place.
    if (!name.empty()) {
        CheckComponentName(name);
        if (owner_) {
            Component* other = owner_->FindComponent(name);
            if (other && other != this) {
                throw EComponentError(Format("A component named %s already exists", {name}));
            }
        }
    }
    name_ = name;
}

Component* Component::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    return components_[static_cast<size_t>(index)];
}

int Component::ComponentIndex() const {
    if (!owner_) {
        return -1;
    }
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

Component* Component::FindComponent(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (Component* c : components_) {
        if (SameText(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

void Component::SetDesigning(bool designing) {
    state_ = designing ? (state_ | csDesigning) : (state_ & ~csDesigning);
    for (Component* c : components_) {
        c->SetDesigning(designing);
    }
}

void Component::FreeNotification(Component* component) {
    if (!component || component == this) {
        return;
    }
    // Each side is tested for itself, so repeated requests still give one entry and one notice.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
    }
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end()) {
        component->freeNotifies_.push_back(this);
    }
}

void Component::RemoveFreeNotification(Component* component) {
    if (!component) {
        return;
    }
    std::erase(freeNotifies_, component);
    std::erase(component->freeNotifies_, this);
}

void Component::Notification(Component* component, Operation operation) {
    if (operation == Operation::opRemove) {
        RemoveFreeNotification(component);
    }
    // Backwards and re-checked, so that a component that frees another while told survives the walk.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        // With three owned components, if telling index 2 frees two of them, the count falls to 1:
        // index 1 is skipped and index 0 is still told.
        if (i < ComponentCount()) {
            components_[static_cast<size_t>(i)]->Notification(component, operation);
        }
    }
}

void Component::Loaded() {
    // An override has to call this, or the component stays in the loading state.
    state_ &= ~csLoading;
}

void Component::MarkDestroying() {
    if (Destroying()) {
        return;
    }
    state_ |= csDestroying;
    for (Component* c : components_) {
        c->MarkDestroying();
    }
}

void Component::DestroyComponents() {
    while (!components_.empty()) {
        Component* last = components_.back();
        components_.pop_back();
        // With no owner, the component's destructor returns early from RemoveFromOwner, so the
        // list being emptied here is not searched and the owner gets no removal notice.
        last->owner_ = nullptr;
        delete last;
    }
}

void Component::RemoveFromOwner() {
    if (!owner_) {
        return;
    }
    Component* owner = owner_;
    // Sent while this component is still in the owner's list; it is struck off afterwards.
    owner->Notification(this, Operation::opRemove);
    std::erase(owner->components_, this);
    owner_ = nullptr;
}

void Component::BeginLoading() {
    if (loading_) {
        return;
    }
    loading_ = std::make_unique<LoadingSession>();
    state_ |= csLoading;
    loading_->loaded.push_back(this);
}

void Component::EndLoading() {
    if (!loading_) {
        return;
    }
    // The session stays while the Loaded calls run, so that a component freed meanwhile is struck off;
    // components created from a Loaded call do not join it.
    loading_->finishing = true;
    const auto& list = loading_->loaded;
    size_t i = 0;
    try {
        for (; i < list.size(); ++i) {
            if (Component* c = list[i]) {
                c->Loaded();
            }
        }
    } catch (...) {
        // After a throw the entries behind the failing one leave the loading state without their
        // Loaded call, and the exception goes on to the caller.
        for (++i; i < list.size(); ++i) {
            if (Component* c = list[i]) {
                c->state_ &= ~csLoading;
            }
        }
        loading_.reset();
        throw;
    }
    loading_.reset();
}

} // namespace kx::fw
