#pragma once

#include <cstdint>
#include <functional>

// The roots of the framework's object tree: Object (anything that can be the sender of an event) and
// Persistent (an object whose state can be copied from another of a compatible class).
//
// Every Object is listed as live from its construction to its destruction, under a serial number no other
// object ever gets. Code that keeps an object's address past the current call (a posted message, a queued
// notice) asks IsLiveObject before it touches the object again, and, with the serial taken when it kept
// the address, is not fooled by another object made later at the same address.
namespace kx::fw {

class Object {
public:
    Object();
    // A copy is another object with a serial of its own; assigning keeps each object's identity.
    Object(const Object& other);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    // This object's serial number: never 0 and never given to another object.
    uint64_t ObjectSerial() const { return serial_; }

private:
    uint64_t serial_;
};

// True while Object, the address of an Object that may have been freed, still lives. The address is only
// compared, never followed.
bool IsLiveObject(const Object* object);
// True while Object still lives and is the object that had Serial.
bool IsLiveObject(const Object* object, uint64_t serial);

using NotifyEvent = std::function<void(Object* sender)>;

class Persistent : public Object {
public:
    // Copies the state of Source; the base refuses with EConvertError (the classes do not match).
    virtual void Assign(const Persistent& source);
};

} // namespace kx::fw
