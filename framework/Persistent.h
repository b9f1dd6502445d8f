#pragma once

#include <functional>

// The roots of the framework's object tree: Object (anything that can be the sender of an event) and
// Persistent (an object whose state can be copied from another of a compatible class).
namespace kx::fw {

class Object {
public:
    virtual ~Object() = default;
};

using NotifyEvent = std::function<void(Object* sender)>;

class Persistent : public Object {
public:
    // Copies the state of Source; the base refuses with EConvertError (the classes do not match).
    virtual void Assign(const Persistent& source);
};

} // namespace kx::fw
