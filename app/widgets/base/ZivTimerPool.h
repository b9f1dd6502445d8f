#pragma once

#include "framework/Component.h"
#include "framework/Messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The timer pool: any number of timed callbacks ("triggers") served by one window timer (id 1 on the
// pool's own hidden window), so that the timed work of many controls costs the system one timer.
//
// Each trigger has its own interval, enabled flag, elapsed-time count and event. The pool runs its timer at
// the coarsest resolution that still serves every trigger, never finer than 55 ms, and on every tick walks
// its triggers and fires each one whose interval has passed (up to 27 ms early, to absorb the timer's
// granularity).
//
// Tick differences are taken as the unsigned 32-bit difference now - then, which stays exact when the tick
// counter passes 2^31 and when it wraps at 2^32.
namespace kx::widgets {

class TZivTimerPool;

// A trigger's event: a handler routine bound to its object. Two events with the same routine have the
// same Code(), whatever object they are bound to; AddOneShot uses that to keep one pending trigger per
// routine.
class TTriggerEvent {
public:
    using Code = void (*)(void* data, fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime);

    TTriggerEvent() = default;
    TTriggerEvent(Code code, void* data) : code_(code), data_(data) {}

    // The event that calls Object->*Method(Sender, Handle, Interval, ElapsedTime).
    template <auto Method, class T> static TTriggerEvent Of(T* object) { return {&Call<T, Method>, object}; }

    explicit operator bool() const { return code_ != nullptr; }
    Code CodeAddress() const { return code_; }
    void* Data() const { return data_; }
    void operator()(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime) const {
        code_(data_, sender, handle, interval, elapsedTime);
    }

private:
    template <class T, auto Method>
    static void Call(void* data, fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime) {
        (static_cast<T*>(data)->*Method)(sender, handle, interval, elapsedTime);
    }

    Code code_ = nullptr;
    void* data_ = nullptr;
};

class TZivTimerPool : public fw::Component {
public:
    // The finest resolution the pool's timer runs at, and the shortest interval Add gives a trigger.
    static constexpr uint32_t kMinResolution = 55;
    // How early a trigger may fire, to absorb the timer's granularity.
    static constexpr uint32_t kEarlyAllowance = 27;
    // The window timer's id on the pool's hidden window.
    static constexpr uintptr_t kTimerId = 1;

    explicit TZivTimerPool(fw::Component* owner);
    ~TZivTimerPool() override;

    // Adds a recurring trigger and returns its handle (the largest handle in the pool + 1, or 0 in an empty
    // pool); -1 when no record could be allocated. An interval below 55 ms becomes 55 ms. Raises
    // ENoTimersAvailable when the window timer cannot be set; the trigger stays in the pool.
    int32_t Add(TTriggerEvent event, uint32_t interval);
    // As Add, for a trigger that is removed after it has fired once.
    int32_t AddOneTime(TTriggerEvent event, uint32_t interval);
    // As AddOneTime, after removing the first trigger whose event has the same routine: at most one
    // one-shot per handler routine is pending.
    int32_t AddOneShot(TTriggerEvent event, uint32_t interval);
    // Removes the trigger; a handle not in the pool is ignored.
    void Remove(int32_t handle);
    void RemoveAll();

    int GetTriggerCount() const { return static_cast<int>(triggers_.size()); }

    // These raise EInvalidTriggerHandle for a handle not in the pool, which stays as it was.
    bool GetTriggerEnabled(int32_t handle) const;
    void SetTriggerEnabled(int32_t handle, bool value);
    uint32_t GetTriggerInterval(int32_t handle) const;
    // Stores the interval as given (no 55 ms floor here, no re-sort); the resolution keeps its floor.
    void SetTriggerInterval(int32_t handle, uint32_t value);
    TTriggerEvent GetOnTrigger(int32_t handle) const;
    void SetOnTrigger(int32_t handle, TTriggerEvent event);
    // Starts the trigger's elapsed time again from now.
    void ResetElapsedTime(int32_t handle);
    // Milliseconds since the trigger was added or last reset; stays at 2147483647 once it got there.
    int32_t GetElapsedTriggerTime(int32_t handle);
    int32_t GetElapsedTriggerTimeSec(int32_t handle);

    // Raised for every firing of every trigger, after the trigger's own event.
    TTriggerEvent OnAllTriggers() const { return onAllTriggers_; }
    void SetOnAllTriggers(TTriggerEvent event) { onAllTriggers_ = event; }

    std::string About() const { return "v3.08"; }
    void SetAbout(const std::string&) {}

    // The pool's hidden window, which carries its timer.
    fw::WindowHandle Handle() const { return window_; }

    // The firing pass, run on every tick of the window timer: fires every enabled trigger whose interval
    // has passed. Events may add and remove triggers, their own included.
    virtual void DoTriggerNotification();

private:
    struct TEventRec;

    int32_t AddTrigger(TTriggerEvent event, uint32_t interval, bool recurring);
    TEventRec* Find(int32_t handle) const;
    TEventRec& Get(int32_t handle) const;
    void RecountEnabled();
    void CalcResolution();
    void UpdateTimer();
    void WndProc(fw::Message& message);

    TTriggerEvent onAllTriggers_;
    std::vector<std::unique_ptr<TEventRec>> triggers_;
    fw::WindowHandle window_ = 0;
    uint32_t resolution_ = 0;
    int enabledCount_ = 0;
    // Serial number of the firing pass, so that each pass visits every trigger at most once.
    uint64_t passSerial_ = 0;
    // Cleared when the pool is destroyed, so that a pass whose event freed the pool stops at once.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kx::widgets
