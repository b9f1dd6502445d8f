/*
 * Keeps ordered lists of components that a common owner owns, and registers each list with that
 * owner's streamer. An item's constructor only checks the owner; once the item is complete, Joined
 * asks the streamer for a matching collection and SetCollection links the two. The list entry in
 * items_ and the item's collection_ pointer must always agree, so freeing an item unlinks it
 * first. Changes travel from the item to its collection and then to OnChanged, with a guard flag
 * at both levels against re-entry.
 */
#include "app/widgets/base/ZivCollection.h"

#include "app/widgets/base/ZivStrings.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Format.h"

#include <algorithm>

namespace kx::widgets {

namespace {

constexpr uint16_t SZivNoCollectionInOwner = 30241;
constexpr uint16_t SZivOwnerNotSetComponent = 30242;
constexpr uint16_t SZivItemIncompatible = 30243;
constexpr uint16_t SZivItemClassNotSet = 30245;
constexpr uint16_t SZivNoCollectionForType = 30246;

[[noreturn]] void raise(uint16_t id) {
    throw fw::Exception(GetZivStr(id));
}

// The streamer holder of an owner that may hold collections: a set component or custom control.
TZivStreamerHolder* holderOf(fw::Component* owner) {
    if (auto* component = dynamic_cast<TZivComponent*>(owner)) {
        return component;
    }
    if (auto* control = dynamic_cast<TZivCustomControl*>(owner)) {
        return control;
    }
    return nullptr;
}

// A component of that name anywhere below Root.
bool holdsName(const fw::Component& root, const std::string& name) {
    if (root.FindComponent(name)) {
        return true;
    }
    for (int i = 0; i < root.ComponentCount(); ++i) {
        if (holdsName(*root.Components(i), name)) {
            return true;
        }
    }
    return false;
}

} // namespace

TZivCollection::TZivCollection(fw::Component* owner, const TZivItemClass* itemClass)
    : itemClass_(itemClass), owner_(owner) {
    TZivStreamerHolder* holder = holderOf(owner);
    if (!holder) {
        raise(SZivOwnerNotSetComponent);
    }
    streamer_ = &holder->StreamerNeeded(*owner);
    // Registration order matters: CollectionFromType takes the first match, so of two collections
    // that fit an item, the one constructed earlier gets it.
    streamer_->collections_.push_back(this);
}

TZivCollection::~TZivCollection() {
    // A collection is freed by its owner's destructor, before the owner counts as being destroyed: the
    // items freed here must not report changes to an owner that is going away.
    destroying_ = true;
    // The pointer is null when the streamer went first, since its destructor clears it.
    // Unregistering before Clear also keeps the streamer from handing this collection out while
    // its items are being freed.
    if (streamer_) {
        std::erase(streamer_->collections_, this);
        streamer_ = nullptr;
    }
    Clear();
    // Clear leaves items marked csAncestor alive. They outlive the collection, so their back
    // pointers are cut here; otherwise their own destructors would reach into a freed list.
    for (TZivCollectibleItem* item : items_) {
        item->collection_ = nullptr;
    }
    items_.clear();
}

fw::Component* TZivCollection::Add() {
    if (!itemClass_) {
        raise(SZivItemClassNotSet);
    }
    fw::Component* item = itemClass_->Create(owner_);
    // The new item joined the first collection of its class; with two collections of one class, the item
    // this collection adds belongs here.
    if (auto* collectible = dynamic_cast<TZivCollectibleItem*>(item); collectible && collectible->collection_ != this) {
        collectible->SetCollection(this);
    }
    // Joining a collection reports nothing by itself, so the report is made here. In design the
    // automatic naming has already raised one through SetName, so a handler must cope with more
    // than one event for one new item.
    Changed();
    return item;
}

fw::Component* TZivCollection::Insert(int index) {
    if (index < 0 || index > GetCount()) {
        index = GetCount();
    }
    fw::Component* item = Add();
    auto* collectible = dynamic_cast<TZivCollectibleItem*>(item);
    if (!collectible) {
        return nullptr;
    }
    // Add has put the item last, and this moves it into place. With A, B, C and index 1 the new
    // item starts at 3 and ends between A and B, with a second OnChanged for the move; with index
    // 3 it is already there and SetIndex does nothing.
    collectible->SetIndex(index);
    return item;
}

void TZivCollection::Delete(int index) {
    if (index >= 0 && index < GetCount()) {
        // The list is not touched here: the item's destructor calls LeaveOnDestroy, which takes it
        // out of items_.
        delete &items_[static_cast<size_t>(index)]->AsComponent();
    }
    Changed();
}

void TZivCollection::Clear() {
    for (int i = GetCount() - 1; i >= 0; --i) {
        // In design each freed item raises OnChanged, and a handler may free further items, so the
        // index is checked again. If 5 items shrink to 1 after the first deletion, positions 3, 2
        // and 1 are skipped and 0 is still freed.
        if (i >= GetCount()) {
            continue;
        }
        fw::Component& item = items_[static_cast<size_t>(i)]->AsComponent();
        if ((item.ComponentState() & fw::csAncestor) == 0) {
            delete &item;
        }
    }
}

fw::Component* TZivCollection::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw fw::EListError(fw::Format("List index out of bounds (%d)", {index}));
    }
    return &items_[static_cast<size_t>(index)]->AsComponent();
}

void TZivCollection::SetItem(int index, const fw::Persistent& value) {
    // GetItem does the bounds check, so a bad index raises the list error before anything is
    // copied.
    GetItem(index)->Assign(value);
}

fw::Component* TZivCollection::ItemByName(const std::string& name) const {
    for (TZivCollectibleItem* item : items_) {
        if (item->AsComponent().Name() == name) {
            return &item->AsComponent();
        }
    }
    return nullptr;
}

int TZivCollection::IndexOf(const fw::Component* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (&items_[i]->AsComponent() == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

fw::Form* TZivCollection::ParentForm() const {
    for (fw::Component* c = owner_; c; c = c->Owner()) {
        if (auto* form = dynamic_cast<fw::Form*>(c)) {
            return form;
        }
    }
    return nullptr;
}

std::string TZivCollection::GetEditorCaption() const {
    std::string caption = "Editing " + ClassName();
    if (OnGetEditorCaption) {
        OnGetEditorCaption(caption);
    }
    return caption;
}

void TZivCollection::DoOnItemSelected(int32_t index) {
    if (OnItemSelected) {
        OnItemSelected(this, index);
    }
}

void TZivCollection::Changed() {
    // A change made by the handler itself is dropped, not queued, so the handler is not called
    // again for it. Without a form up the owner chain nothing is reported at all.
    if (inChanged_ || destroying_ || !ParentForm()) {
        return;
    }
    inChanged_ = true;
    try {
        if (OnChanged) {
            OnChanged(this);
        }
    } catch (...) {
        // Without this reset, one throwing handler would leave the collection silent for good.
        inChanged_ = false;
        throw;
    }
    inChanged_ = false;
}

void TZivCollection::Loaded() {
    inLoaded_ = true;
    try {
        Changed();
    } catch (...) {
        inLoaded_ = false;
        throw;
    }
    inLoaded_ = false;
    loadedOnce_ = true;
}

TZivCollectionStreamer::TZivCollectionStreamer(fw::Component* owner) : owner_(owner) {}

TZivCollectionStreamer::~TZivCollectionStreamer() {
    // A collection that outlives the streamer must not unregister from it later, so it is told
    // here that the streamer is gone.
    for (TZivCollection* collection : collections_) {
        collection->streamer_ = nullptr;
    }
}

TZivCollection* TZivCollectionStreamer::CollectionFromType(const fw::Component* item) const {
    for (TZivCollection* collection : collections_) {
        // A descendant class also matches, so a collection of a base class registered first takes
        // items meant for a later, more specific one. Collections without an item class are passed
        // over.
        if (collection->itemClass_ && collection->itemClass_->IsInstance(item)) {
            return collection;
        }
    }
    raise(SZivNoCollectionForType);
}

void TZivCollectionStreamer::GetChildren(const TZivGetChildProc& proc, fw::Component*) const {
    for (const TZivCollection* collection : collections_) {
        if (!collection->Stored()) {
            continue;
        }
        // This walks the live list, so the callback must not add, move or free items of these
        // collections.
        for (TZivCollectibleItem* item : collection->items_) {
            proc(&item->AsComponent());
        }
    }
}

void TZivCollectionStreamer::Loaded() {
    // A copy: a handler may add or free collections.
    const std::vector<TZivCollection*> collections = collections_;
    for (TZivCollection* collection : collections) {
        // A collection freed by an earlier handler is still in the copy but no longer in
        // collections_, and is skipped before it is followed. One added meanwhile is not called in
        // this round.
        if (std::find(collections_.begin(), collections_.end(), collection) != collections_.end()) {
            collection->Loaded();
        }
    }
}

void TZivCollectionStreamer::Clear() {
    const std::vector<TZivCollection*> collections = collections_;
    for (TZivCollection* collection : collections) {
        if (std::find(collections_.begin(), collections_.end(), collection) != collections_.end()) {
            collection->Clear();
        }
    }
}

// Only the owner is checked here. Joining has to wait, because the item class test is a dynamic
// cast and the descendant part of the object does not exist yet.
TZivCollectibleItem::TZivCollectibleItem(fw::Component& self, fw::Component* owner) : component_(self) {
    TZivStreamerHolder* holder = holderOf(owner);
    if (!holder) {
        raise(SZivOwnerNotSetComponent);
    }
    if (!holder->CollectionStreamer()) {
        raise(SZivNoCollectionInOwner);
    }
}

TZivCollectibleItem::~TZivCollectibleItem() = default;

void TZivCollectibleItem::Joined() {
    // Set before anything can fail or raise events, so that JoinItem ignores a repeated insert
    // notice for this item.
    joined_ = true;
    fw::Component* owner = component_.Owner();
    TZivStreamerHolder* holder = holderOf(owner);
    if (!holder) {
        raise(SZivOwnerNotSetComponent);
    }
    if (!holder->CollectionStreamer()) {
        raise(SZivNoCollectionInOwner);
    }
    SetCollection(holder->CollectionStreamer()->CollectionFromType(&component_));
    // Naming follows joining because GenerateName finds the form through the item's collection.
    if (component_.Designing() && !holder->NoAutoNaming() && !owner->Loading()) {
        component_.SetName(GenerateName());
    }
}

void TZivCollectibleItem::SetCollection(TZivCollection* value) {
    if (value == collection_) {
        return;
    }
    // Checked before the old link is cut, so a refused move leaves the item where it was. A null
    // value passes and simply detaches the item; a collection without an item class refuses any
    // item.
    if (value && !(value->itemClass_ && value->itemClass_->IsInstance(&component_))) {
        raise(SZivItemIncompatible);
    }
    if (collection_) {
        std::erase(collection_->items_, this);
    }
    collection_ = value;
    if (value) {
        value->items_.push_back(this);
    }
}

int TZivCollectibleItem::GetIndex() const {
    return collection_ ? collection_->IndexOf(&component_) : -1;
}

void TZivCollectibleItem::SetIndex(int value) {
    if (!collection_ || value == GetIndex()) {
        return;
    }
    auto& items = collection_->items_;
    std::erase(items, this);
    // The range is taken after the item is out of the list. Moving A to 2 in A, B, C, D gives B,
    // C, A, D; moving it to 9 is clamped to 3, the end.
    value = std::clamp(value, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + value, this);
    Changed();
}

void TZivCollectibleItem::Changed() {
    if (inChanged_ || !collection_) {
        return;
    }
    inChanged_ = true;
    try {
        collection_->Changed();
    } catch (...) {
        inChanged_ = false;
        throw;
    }
    inChanged_ = false;
}

std::string TZivCollectibleItem::GenerateName() const {
    const std::string stem = GetBaseName();
    const fw::Form* form = collection_ ? collection_->ParentForm() : nullptr;
    if (!form) {
        // With no form to search, the name is not checked for uniqueness.
        return stem + "1";
    }
    // Counting starts at 1 each time, so gaps are filled: with CollectionItem1 and CollectionItem3
    // taken, the result is CollectionItem2. The search covers nested owners below the form too.
    for (int n = 1;; ++n) {
        std::string name = fw::Format("%s%d", {stem, n});
        if (!holdsName(*form, name)) {
            return name;
        }
    }
}

void TZivCollectibleItem::LeaveOnDestroy() {
    TZivCollection* collection = collection_;
    SetCollection(nullptr);
    if (collection && component_.Designing() && collection->Owner() && !collection->Owner()->Destroying()) {
        // Called on the saved collection, because the item's own Changed returns at once now that
        // collection_ is null.
        collection->Changed();
    }
}

TZivCollectible::TZivCollectible(fw::Component* owner) : TZivComponent(owner), TZivCollectibleItem(*this, owner) {}

TZivCollectible::~TZivCollectible() {
    LeaveOnDestroy();
}

void TZivCollectible::SetName(const std::string& name) {
    TZivComponent::SetName(name);
    // Names set during loading are not reported one by one; the collection's Loaded raises a
    // single event afterwards.
    if (!Loading()) {
        Changed();
    }
}

TZivCollectibleControl::TZivCollectibleControl(fw::Component* owner)
    : TZivCustomControl(owner), TZivCollectibleItem(*this, owner) {}

TZivCollectibleControl::~TZivCollectibleControl() {
    LeaveOnDestroy();
}

void TZivCollectibleControl::SetName(const std::string& name) {
    TZivCustomControl::SetName(name);
    if (!Loading()) {
        Changed();
    }
}

} // namespace kx::widgets
