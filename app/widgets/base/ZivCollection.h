#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "framework/Persistent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Collections: ordered lists of named sub-components of one component (its owner). The items are real
// components that the owner owns; the collection only lists them. Each owner that holds collections has
// one collection streamer, which lists the items of all its stored collections as the owner's children
// and finishes the collections once the owner is loaded.
//
// An item joins the first collection of its owner whose item class it is (or descends from) as soon as
// it is complete: items are made with fw::Create<T>(owner), or by the collection's Add.
namespace kx::widgets {

class TZivCollection;
class TZivCollectionStreamer;
class TZivCollectibleItem;

// An item class: how to make an item for an owner, and whether a component is one.
struct TZivItemClass {
    fw::Component* (*Create)(fw::Component* owner);
    bool (*IsInstance)(const fw::Component* component);
};

template <class T> const TZivItemClass* ItemClassOf() {
    static const TZivItemClass itemClass{
        [](fw::Component* owner) -> fw::Component* { return fw::Create<T>(owner); },
        [](const fw::Component* component) { return dynamic_cast<const T*>(component) != nullptr; }};
    return &itemClass;
}

using TZivItemSelectedEvent = std::function<void(fw::Object* sender, int32_t index)>;
using TZivEditorCaptionEvent = std::function<void(std::string& caption)>;

class TZivCollection : public fw::Persistent {
public:
    // Owner must be a set component or custom control; any other raises the framework's exception
    // "Owner must be a TZivComponent or TZivCustomComponent descendant".
    TZivCollection(fw::Component* owner, const TZivItemClass* itemClass);
    ~TZivCollection() override;
    TZivCollection(const TZivCollection&) = delete;
    TZivCollection& operator=(const TZivCollection&) = delete;

    fw::Component* Owner() const { return owner_; }
    const TZivItemClass* ItemClass() const { return itemClass_; }
    void SetItemClass(const TZivItemClass* itemClass) { itemClass_ = itemClass; }
    // The items are listed as the owner's children (true at first).
    bool Stored() const { return stored_; }
    void SetStored(bool stored) { stored_ = stored; }

    // A new item of the item class, owned by the owner, at the end of this collection.
    fw::Component* Add();
    // A new item at Index (below 0 or beyond the end: at the end); null when the item class makes no
    // collectible items.
    fw::Component* Insert(int index);
    // Frees the item at Index (nothing outside the list); OnChanged either way.
    void Delete(int index);
    // Frees the items, the last first, except those an ancestor form holds.
    void Clear();

    int GetCount() const { return static_cast<int>(items_.size()); }
    // The item at Index (the framework's list error outside the list).
    fw::Component* GetItem(int index) const;
    // Copies Value into the item at Index.
    void SetItem(int index, const fw::Persistent& value);
    // The first item of exactly that name, or null.
    fw::Component* ItemByName(const std::string& name) const;
    // The item's position, -1 when it is not in this collection.
    int IndexOf(const fw::Component* item) const;

    // The first form up the owner chain, or null.
    fw::Form* ParentForm() const;
    virtual std::string ClassName() const { return "TZivCollection"; }
    std::string GetEditorCaption() const;
    void DoOnItemSelected(int32_t index);

    // Raises OnChanged when the collection is on a form (guarded against re-entry), and not while the
    // collection is being freed.
    virtual void Changed();
    // Raises OnChanged once after loading.
    void Loaded();

    fw::NotifyEvent OnChanged;
    TZivItemSelectedEvent OnItemSelected;
    TZivEditorCaptionEvent OnGetEditorCaption;

private:
    friend class TZivCollectibleItem;
    friend class TZivCollectionStreamer;

    const TZivItemClass* itemClass_;
    std::vector<TZivCollectibleItem*> items_;
    fw::Component* owner_;
    bool stored_ = true;
    TZivCollectionStreamer* streamer_ = nullptr;
    bool inLoaded_ = false;
    bool loadedOnce_ = false;
    bool inChanged_ = false;
    // Set while the collection is being freed, which happens only as its owner goes.
    bool destroying_ = false;
};

class TZivCollectionStreamer {
public:
    explicit TZivCollectionStreamer(fw::Component* owner);
    ~TZivCollectionStreamer();
    TZivCollectionStreamer(const TZivCollectionStreamer&) = delete;
    TZivCollectionStreamer& operator=(const TZivCollectionStreamer&) = delete;

    fw::Component* Owner() const { return owner_; }
    int CollectionCount() const { return static_cast<int>(collections_.size()); }
    // The first collection whose item class the item is; none raises "No collection found for this type".
    TZivCollection* CollectionFromType(const fw::Component* item) const;
    // Each item of each stored collection, in list order.
    void GetChildren(const TZivGetChildProc& proc, fw::Component* root) const;
    void Loaded();
    void Clear();

private:
    friend class TZivCollection;
    fw::Component* owner_;
    std::vector<TZivCollection*> collections_;
};

// What both kinds of items share: the collection they are in, their place in it and their names.
class TZivCollectibleItem {
public:
    virtual ~TZivCollectibleItem();

    TZivCollection* Collection() const { return collection_; }
    // Leaves the present collection and joins Value (an item whose class is not Value's item class
    // raises "Item incompatible with collection").
    void SetCollection(TZivCollection* value);
    // The item's position in its collection, -1 without one.
    int GetIndex() const;
    // Moves the item to Value (a position outside the list means the nearer end) and tells the collection.
    void SetIndex(int value);

    // Tells the collection about a change of the item (guarded against re-entry).
    virtual void Changed();
    // The stem of generated names.
    virtual std::string GetBaseName() const { return "CollectionItem"; }
    // Stem + 1, 2, ...: the first that no component on the collection's form bears.
    virtual std::string GenerateName() const;
    virtual std::string ClassName() const = 0;
    // The text the item editor lists for the item.
    virtual std::string GetDisplayText() const { return ClassName(); }

    fw::Component& AsComponent() { return component_; }
    const fw::Component& AsComponent() const { return component_; }

protected:
    // Checks the owner as a constructor must: a set component or custom control holding a collection.
    TZivCollectibleItem(fw::Component& self, fw::Component* owner);
    // Leaves the collection; in design, when the owner stays, the collection hears of it.
    void LeaveOnDestroy();

private:
    friend class TZivStreamerHolder;
    friend class TZivCollection;
    // The item is complete: it joins its collection and, in design, takes a generated name.
    void Joined();

    fw::Component& component_;
    TZivCollection* collection_ = nullptr;
    bool inChanged_ = false;
    bool joined_ = false;
};

// An invisible item.
class TZivCollectible : public TZivComponent, public TZivCollectibleItem {
public:
    explicit TZivCollectible(fw::Component* owner);
    ~TZivCollectible() override;

    void SetName(const std::string& name) override;
    std::string ClassName() const override { return "TZivCollectible"; }
};

// An item that is a windowed control (a notebook page, for instance).
class TZivCollectibleControl : public TZivCustomControl, public TZivCollectibleItem {
public:
    explicit TZivCollectibleControl(fw::Component* owner);
    ~TZivCollectibleControl() override;

    void SetName(const std::string& name) override;
    std::string ClassName() const override { return "TZivCollectibleControl"; }
};

} // namespace kx::widgets
