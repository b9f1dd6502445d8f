/*
 * Gives the component bases a collection streamer made on demand and passes the framework's hooks
 * on to it. The first collection built for an owner creates the streamer through StreamerNeeded;
 * child listing and loading then reach the collections through it, and insert notices let finished
 * items join. Until then the listing and loading hooks find nothing to do.
 */
#include "app/widgets/base/ZivComponent.h"

#include "app/widgets/base/ZivCollection.h"

namespace kx::widgets {

TZivStreamerHolder::TZivStreamerHolder() = default;

// Defined here, where the streamer is a complete type, as the unique_ptr needs that to delete it.
TZivStreamerHolder::~TZivStreamerHolder() = default;

TZivCollectionStreamer& TZivStreamerHolder::StreamerNeeded(fw::Component& owner) {
    if (!streamer_) {
        streamer_ = std::make_unique<TZivCollectionStreamer>(&owner);
    }
    return *streamer_;
}

void TZivStreamerHolder::FreeStreamer() {
    streamer_.reset();
}

fw::Component* TZivStreamerHolder::StreamerChildOwner() const {
    return streamer_ ? streamer_->Owner() : nullptr;
}

void TZivStreamerHolder::StreamerGetChildren(const TZivGetChildProc& proc, fw::Component* root) const {
    if (streamer_) {
        streamer_->GetChildren(proc, root);
    }
}

void TZivStreamerHolder::StreamerLoaded() {
    if (streamer_) {
        streamer_->Loaded();
    }
}

void TZivStreamerHolder::JoinItem(fw::Component& owner, fw::Component* component) {
    if (!component || component->Owner() != &owner) {
        return;
    }
    // The cast fails while only the component base of an item has been constructed, so a notice
    // sent that early is passed over and the item can still join later.
    auto* item = dynamic_cast<TZivCollectibleItem*>(component);
    if (!item || item->joined_) {
        return;
    }
    try {
        item->Joined();
    } catch (...) {
        delete component;
        throw;
    }
}

TZivComponent::TZivComponent(fw::Component* owner) : fw::Component(owner) {}

TZivComponent::~TZivComponent() {
    FreeStreamer();
}

fw::Component* TZivComponent::GetChildOwner() {
    return StreamerChildOwner();
}

void TZivComponent::GetChildren(const TZivGetChildProc& proc, fw::Component* root) {
    StreamerGetChildren(proc, root);
}

void TZivComponent::Loaded() {
    // The collections finish first, so their OnChanged handlers run before the base class's own
    // load step.
    StreamerLoaded();
    fw::Component::Loaded();
}

void TZivComponent::Notification(fw::Component* component, fw::Operation operation) {
    if (operation == fw::Operation::opInsert) {
        JoinItem(*this, component);
    }
    fw::Component::Notification(component, operation);
}

TZivGraphicControl::TZivGraphicControl(fw::Component* owner) : fw::GraphicControl(owner) {}

TZivGraphicControl::~TZivGraphicControl() {
    FreeStreamer();
}

fw::Component* TZivGraphicControl::GetChildOwner() {
    return StreamerChildOwner();
}

void TZivGraphicControl::GetChildren(const TZivGetChildProc& proc, fw::Component* root) {
    StreamerGetChildren(proc, root);
}

void TZivGraphicControl::Loaded() {
    StreamerLoaded();
    fw::GraphicControl::Loaded();
}

} // namespace kx::widgets
