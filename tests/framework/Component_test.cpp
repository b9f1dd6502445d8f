// Components: ownership and freeing, names, removal and insertion notices, and forms built in code
// between BeginLoading and EndLoading.
#include "framework/Component.h"
#include "framework/Control.h"
#include "framework/Exception.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Tags by address: a component being freed is no longer of its own class when the others are told, so
// they know it by its address only.
std::map<const Component*, std::string>& tags() {
    static std::map<const Component*, std::string> map;
    return map;
}

// Records what it is told and when it is loaded, in one log shared by all of them.
class Probe : public Component {
public:
    Probe(Component* owner, std::vector<std::string>* log, std::string tag)
        : Component(owner), log_(log), tag_(std::move(tag)) {
        tags()[this] = tag_;
    }
    ~Probe() override { log_->push_back("free " + tag_); }

    std::function<void()> onLoaded;

protected:
    void Notification(Component* component, Operation operation) override {
        Component::Notification(component, operation);
        if (component != this && tags().count(component)) {
            log_->push_back(tag_ + (operation == Operation::opInsert ? " sees insert " : " sees remove ") +
                            tags()[component]);
        }
    }
    void Loaded() override {
        log_->push_back(tag_ + " loaded" + (Loading() ? " while loading" : ""));
        Component::Loaded();
        if (onLoaded) {
            onLoaded();
        }
    }

private:
    std::vector<std::string>* log_;
    std::string tag_;
};

TEST(ComponentTest, AnOwnerFreesWhatItOwnsTheLastFirstAndTellsTheOthers) {
    std::vector<std::string> log;
    auto* root = new Probe(nullptr, &log, "root");
    Create<Probe>(root, &log, "a");
    Create<Probe>(root, &log, "b");
    // The owner and everything it owns hear of the newcomer, which is already of its class.
    EXPECT_EQ(log, (std::vector<std::string>{"root sees insert a", "a sees insert b", "root sees insert b"}));
    log.clear();
    delete root;
    EXPECT_EQ(log, (std::vector<std::string>{"free root", "free b", "free a"}));
}

TEST(ComponentTest, FreeingAnOwnedComponentTellsItsSiblings) {
    std::vector<std::string> log;
    Probe root(nullptr, &log, "root");
    Create<Probe>(&root, &log, "a");
    auto* b = Create<Probe>(&root, &log, "b");
    log.clear();
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"free b", "a sees remove b", "root sees remove b"}));
    EXPECT_EQ(root.ComponentCount(), 1);
}

TEST(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwnerWithoutRegardToCase) {
    std::vector<std::string> log;
    Probe root(nullptr, &log, "root");
    auto* a = Create<Probe>(&root, &log, "a");
    auto* b = Create<Probe>(&root, &log, "b");
    a->SetName("Edit1");
    EXPECT_THROW(b->SetName("EDIT1"), EComponentError);
    for (const char* bad : {"1Edit", "Edit 1", "Edit-1", "Ärger"}) {
        EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    }
    EXPECT_EQ(b->Name(), "");
    b->SetName("_Edit2");
    EXPECT_EQ(root.FindComponent("edit1"), a);
    EXPECT_EQ(root.FindComponent("_EDIT2"), b);
    EXPECT_EQ(root.FindComponent(""), nullptr);
    EXPECT_THROW(root.Components(2), EListError);
}

TEST(ComponentTest, FreeNotificationWorksBothWaysAndLeavesNoDanglingEntry) {
    std::vector<std::string> log;
    auto* watcher = new Probe(nullptr, &log, "watcher");
    auto* watched = new Probe(nullptr, &log, "watched");
    watcher->FreeNotification(watched);
    delete watched;
    EXPECT_EQ(log, (std::vector<std::string>{"free watched", "watcher sees remove watched"}));

    // The other way round: the watcher goes first and is not told of anything afterwards.
    log.clear();
    auto* other = new Probe(nullptr, &log, "other");
    watcher->FreeNotification(other);
    delete watcher;
    delete other;
    EXPECT_EQ(log, (std::vector<std::string>{"free watcher", "other sees remove watcher", "free other"}));
}

TEST(ComponentTest, ComponentsCreatedWhileLoadingAreLoadedAfterTheRootInCreationOrder) {
    std::vector<std::string> log;
    Probe root(nullptr, &log, "root");
    root.BeginLoading();
    auto* a = Create<Probe>(&root, &log, "a");
    auto* b = Create<Probe>(a, &log, "b");
    auto* gone = Create<Probe>(&root, &log, "gone");
    auto* c = Create<Probe>(&root, &log, "c");
    EXPECT_TRUE(root.Loading());
    EXPECT_TRUE(b->Loading());
    delete gone;
    // A component made while the others are told is made after loading and is not loaded itself.
    a->onLoaded = [&] { EXPECT_FALSE(Create<Probe>(&root, &log, "late")->Loading()); };
    log.clear();
    root.EndLoading();
    EXPECT_EQ(log,
              (std::vector<std::string>{"root loaded while loading", "a loaded while loading", "c sees insert late",
                                        "b sees insert late", "a sees insert late", "root sees insert late",
                                        "b loaded while loading", "c loaded while loading"}));
    for (const Component* component : {static_cast<Component*>(&root), static_cast<Component*>(a),
                                       static_cast<Component*>(b), static_cast<Component*>(c)}) {
        EXPECT_FALSE(component->Loading());
    }
}

TEST(ComponentTest, AFailingLoadedStillEndsTheLoadingOfTheRest) {
    std::vector<std::string> log;
    Probe root(nullptr, &log, "root");
    root.BeginLoading();
    auto* a = Create<Probe>(&root, &log, "a");
    auto* b = Create<Probe>(&root, &log, "b");
    a->onLoaded = [] { throw std::runtime_error("broken"); };
    EXPECT_THROW(root.EndLoading(), std::runtime_error);
    EXPECT_FALSE(b->Loading());
    // A new loading run works normally.
    root.BeginLoading();
    EXPECT_TRUE(Create<Probe>(&root, &log, "d")->Loading());
    root.EndLoading();
}

TEST(ComponentTest, TheDesignStateReachesOwnedAndNewComponents) {
    std::vector<std::string> log;
    Probe root(nullptr, &log, "root");
    auto* a = Create<Probe>(&root, &log, "a");
    root.SetDesigning(true);
    EXPECT_TRUE(a->Designing());
    EXPECT_TRUE(Create<Probe>(a, &log, "b")->Designing());
    root.SetDesigning(false);
    EXPECT_FALSE(a->Designing());
}

TEST(ComponentTest, AControlCaptionFollowsItsNameUntilSetOtherwise) {
    Control control(nullptr);
    control.SetName("Label1");
    EXPECT_EQ(control.Caption(), "Label1");
    control.SetName("Label2");
    EXPECT_EQ(control.Caption(), "Label2");
    control.SetCaption("Name:");
    control.SetName("Label3");
    EXPECT_EQ(control.Caption(), "Name:");
}

} // namespace
} // namespace kx::fw
