#pragma once

#include "framework/Component.h"
#include "framework/Control.h"

#include <functional>
#include <memory>
#include <string>

// The bases of the set's invisible components and graphic controls. Besides the framework's classes they
// carry a read-only About text and, once the component holds a collection, the collection streamer that
// lists the collection's items as the component's children and finishes them after loading.
//
// Forms are built in code, so "streaming" keeps only its run-time meaning here: GetChildren lists the
// items of the stored collections, GetChildOwner names the component that owns them, and Loaded lets every
// collection raise one OnChanged once the form is loaded.
namespace kx::widgets {

class TZivCollectionStreamer;

// The version text every base of the set shows as its About property.
constexpr const char* kZivAboutText = "v3.08";

// Called once for each child a component lists.
using TZivGetChildProc = std::function<void(fw::Component* child)>;

// What the set's streaming bases share: the collection streamer (owned, null until the component's
// first collection makes one).
class TZivStreamerHolder {
public:
    TZivStreamerHolder();
    virtual ~TZivStreamerHolder();
    TZivStreamerHolder(const TZivStreamerHolder&) = delete;
    TZivStreamerHolder& operator=(const TZivStreamerHolder&) = delete;

    TZivCollectionStreamer* CollectionStreamer() const { return streamer_.get(); }
    // The streamer, made for Owner when there is none yet.
    TZivCollectionStreamer& StreamerNeeded(fw::Component& owner);

    // Items that collections make for this component are not named automatically (false unless a
    // descendant sets it).
    bool NoAutoNaming() const { return noAutoNaming_; }

protected:
    void SetNoAutoNaming(bool noAutoNaming) { noAutoNaming_ = noAutoNaming; }
    // Frees the streamer (descendants call it from their destructors).
    void FreeStreamer();
    // The shared streaming hooks: the streamer's answers when there is one, else the base answers (no
    // children, no child owner).
    fw::Component* StreamerChildOwner() const;
    void StreamerGetChildren(const TZivGetChildProc& proc, fw::Component* root) const;
    void StreamerLoaded();
    // An item constructed with this component as its owner joins the collection of its class now that the
    // item is complete; a failure frees the item and passes on.
    void JoinItem(fw::Component& owner, fw::Component* component);

private:
    std::unique_ptr<TZivCollectionStreamer> streamer_;
    bool noAutoNaming_ = false;
};

class TZivComponent : public fw::Component, public TZivStreamerHolder {
public:
    explicit TZivComponent(fw::Component* owner);
    ~TZivComponent() override;

    // Reads "v3.08"; writing it changes nothing.
    std::string About() const { return kZivAboutText; }
    void SetAbout(const std::string&) {}

    // The component that owns the children it lists (itself once it holds a collection), or null.
    virtual fw::Component* GetChildOwner();
    // Lists the children written with the component: the items of its stored collections.
    virtual void GetChildren(const TZivGetChildProc& proc, fw::Component* root);

protected:
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
};

class TZivGraphicControl : public fw::GraphicControl, public TZivStreamerHolder {
public:
    explicit TZivGraphicControl(fw::Component* owner);
    ~TZivGraphicControl() override;

    std::string About() const { return kZivAboutText; }
    void SetAbout(const std::string&) {}

    virtual fw::Component* GetChildOwner();
    virtual void GetChildren(const TZivGetChildProc& proc, fw::Component* root);

protected:
    void Loaded() override;
};

} // namespace kx::widgets
