#include "framework/Persistent.h"

#include "platform/LiveRegistry.h"

namespace kx::fw {

namespace {

// Never freed: objects made by static initialisers may outlive every other static.
platform::LiveRegistry& liveObjects() {
    static auto* registry = new platform::LiveRegistry;
    return *registry;
}

} // namespace

Object::Object() : serial_(liveObjects().Add(this)) {}

Object::Object(const Object&) : serial_(liveObjects().Add(this)) {}

Object::~Object() {
    liveObjects().Remove(this);
}

bool IsLiveObject(const Object* object) {
    return object != nullptr && liveObjects().Contains(object);
}

bool IsLiveObject(const Object* object, uint64_t serial) {
    return object != nullptr && liveObjects().Contains(object, serial);
}

} // namespace kx::fw
