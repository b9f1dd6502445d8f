// Live objects: every framework object is listed from construction to destruction under a serial number
// of its own, so that a kept address can be checked before it is followed, even when another object has
// since been made at the same address.
#include "framework/Component.h"
#include "framework/Persistent.h"

#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <stdexcept>

namespace kx::fw {
namespace {

// Throws from its constructor, leaving its address behind.
class Refusing : public Component {
public:
    explicit Refusing(Component* owner) : Component(owner) {
        made = this;
        throw std::runtime_error("refused");
    }
    static inline const Object* made = nullptr;
};

TEST(LiveObjectsTest, AnObjectLivesFromConstructionToDestructionUnderItsOwnSerial) {
    auto owner = std::make_unique<Component>(nullptr);
    Component* child = Create<Component>(owner.get());
    const Object* kept = child;
    const uint64_t serial = child->ObjectSerial();
    EXPECT_NE(serial, 0u);
    EXPECT_NE(serial, owner->ObjectSerial());
    EXPECT_TRUE(IsLiveObject(kept));
    EXPECT_TRUE(IsLiveObject(kept, serial));
    EXPECT_FALSE(IsLiveObject(kept, serial + 1));

    // Freed by its owner: gone, and the owner with it.
    const Object* keptOwner = owner.get();
    owner.reset();
    EXPECT_FALSE(IsLiveObject(kept));
    EXPECT_FALSE(IsLiveObject(kept, serial));
    EXPECT_FALSE(IsLiveObject(keptOwner));
    EXPECT_FALSE(IsLiveObject(nullptr));

    // A copy is an object of its own; assigning does not move identities.
    Persistent first;
    Persistent second(first);
    EXPECT_NE(first.ObjectSerial(), second.ObjectSerial());
    const uint64_t before = second.ObjectSerial();
    second = first;
    EXPECT_EQ(second.ObjectSerial(), before);
}

TEST(LiveObjectsTest, AnotherObjectAtTheSameAddressIsNotTakenForTheFreedOne) {
    alignas(Component) unsigned char storage[sizeof(Component)];
    auto* first = new (storage) Component(nullptr);
    const Object* kept = first;
    const uint64_t serial = first->ObjectSerial();
    first->~Component();
    EXPECT_FALSE(IsLiveObject(kept));

    auto* second = new (storage) Component(nullptr);
    ASSERT_EQ(static_cast<const Object*>(second), kept);
    EXPECT_TRUE(IsLiveObject(kept));
    EXPECT_FALSE(IsLiveObject(kept, serial));
    EXPECT_TRUE(IsLiveObject(kept, second->ObjectSerial()));
    second->~Component();
}

TEST(LiveObjectsTest, AConstructionThatFailsLeavesNothingListed) {
    Component owner(nullptr);
    EXPECT_THROW(Create<Refusing>(&owner), std::runtime_error);
    ASSERT_NE(Refusing::made, nullptr);
    EXPECT_FALSE(IsLiveObject(Refusing::made));
    EXPECT_EQ(owner.ComponentCount(), 0);
}

} // namespace
} // namespace kx::fw
