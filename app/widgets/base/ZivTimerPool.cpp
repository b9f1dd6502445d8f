#include "app/widgets/base/ZivTimerPool.h"

#include "app/widgets/base/ZivExceptions.h"
#include "framework/Application.h"
#include "framework/Windows.h"

#include <algorithm>
#include <limits>
#include <new>

namespace kx::widgets {

namespace {

constexpr int32_t kMaxElapsed = std::numeric_limits<int32_t>::max();

} // namespace

// One trigger. Its record lives on the heap, owned by the pool's list.
struct TZivTimerPool::TEventRec {
    int32_t handle = 0;
    // Tick count when added or last reset: elapsed time is measured from here.
    uint32_t startTick = 0;
    // Milliseconds; grows with every firing and is replaced by a query; saturates at 2147483647.
    int32_t elapsedTime = 0;
    uint32_t interval = 0;
    uint32_t lastTriggerTick = 0;
    TTriggerEvent event;
    bool enabled = true;
    // False for one-time triggers, which are removed when they fire.
    bool recurring = true;
    // The latest firing pass that visited the trigger, or the last one begun before it was added; a pass
    // skips a trigger whose mark is its own or a later one's.
    uint64_t pass = 0;
};

TZivTimerPool::TZivTimerPool(fw::Component* owner) : fw::Component(owner) {
    window_ = fw::AllocateHWnd([this](fw::Message& message) { WndProc(message); });
}

TZivTimerPool::~TZivTimerPool() {
    *alive_ = false;
    resolution_ = 0;
    fw::KillTimer(window_, kTimerId);
    triggers_.clear();
    fw::DeallocateHWnd(window_);
}

int32_t TZivTimerPool::Add(TTriggerEvent event, uint32_t interval) {
    return AddTrigger(event, interval, true);
}

int32_t TZivTimerPool::AddOneTime(TTriggerEvent event, uint32_t interval) {
    return AddTrigger(event, interval, false);
}

int32_t TZivTimerPool::AddOneShot(TTriggerEvent event, uint32_t interval) {
    if (event) {
        const auto same = std::find_if(triggers_.begin(), triggers_.end(), [&](const auto& rec) {
            return rec->event.CodeAddress() == event.CodeAddress();
        });
        if (same != triggers_.end()) {
            Remove((*same)->handle);
        }
    }
    return AddOneTime(event, interval);
}

// Recurring false makes a one-time trigger. The flag is set before the timer is updated, so that a trigger
// kept after a refused timer is already what the caller asked for.
int32_t TZivTimerPool::AddTrigger(TTriggerEvent event, uint32_t interval, bool recurring) {
    int64_t handle = 0;
    for (const auto& rec : triggers_) {
        handle = std::max<int64_t>(handle, int64_t{rec->handle} + 1);
    }
    if (handle > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    std::unique_ptr<TEventRec> rec(new (std::nothrow) TEventRec);
    if (!rec) {
        return -1;
    }
    try {
        triggers_.reserve(triggers_.size() + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const uint32_t now = fw::GetTickCount();
    rec->handle = static_cast<int32_t>(handle);
    rec->startTick = now;
    rec->lastTriggerTick = now;
    rec->interval = std::max(interval, kMinResolution);
    rec->event = event;
    rec->recurring = recurring;
    // A trigger added during a firing pass waits for the next one.
    rec->pass = passSerial_;
    triggers_.push_back(std::move(rec));

    RecountEnabled();
    CalcResolution();
    std::stable_sort(triggers_.begin(), triggers_.end(),
                     [](const auto& a, const auto& b) { return a->interval < b->interval; });
    UpdateTimer();
    return static_cast<int32_t>(handle);
}

void TZivTimerPool::Remove(int32_t handle) {
    const auto it =
        std::find_if(triggers_.begin(), triggers_.end(), [&](const auto& rec) { return rec->handle == handle; });
    if (it == triggers_.end()) {
        return;
    }
    triggers_.erase(it);
    RecountEnabled();
    CalcResolution();
    UpdateTimer();
}

void TZivTimerPool::RemoveAll() {
    while (!triggers_.empty()) {
        triggers_.pop_back();
    }
    enabledCount_ = 0;
    resolution_ = 0;
    UpdateTimer();
}

TZivTimerPool::TEventRec* TZivTimerPool::Find(int32_t handle) const {
    for (const auto& rec : triggers_) {
        if (rec->handle == handle) {
            return rec.get();
        }
    }
    return nullptr;
}

TZivTimerPool::TEventRec& TZivTimerPool::Get(int32_t handle) const {
    TEventRec* rec = Find(handle);
    if (!rec) {
        throw EInvalidTriggerHandle();
    }
    return *rec;
}

bool TZivTimerPool::GetTriggerEnabled(int32_t handle) const {
    return Get(handle).enabled;
}

void TZivTimerPool::SetTriggerEnabled(int32_t handle, bool value) {
    TEventRec& rec = Get(handle);
    if (rec.enabled == value) {
        return;
    }
    rec.enabled = value;
    RecountEnabled();
    CalcResolution();
    UpdateTimer();
}

uint32_t TZivTimerPool::GetTriggerInterval(int32_t handle) const {
    return Get(handle).interval;
}

void TZivTimerPool::SetTriggerInterval(int32_t handle, uint32_t value) {
    TEventRec& rec = Get(handle);
    if (rec.interval == value) {
        return;
    }
    rec.interval = value;
    CalcResolution();
    UpdateTimer();
}

TTriggerEvent TZivTimerPool::GetOnTrigger(int32_t handle) const {
    return Get(handle).event;
}

void TZivTimerPool::SetOnTrigger(int32_t handle, TTriggerEvent event) {
    Get(handle).event = event;
}

void TZivTimerPool::ResetElapsedTime(int32_t handle) {
    Get(handle).startTick = fw::GetTickCount();
}

int32_t TZivTimerPool::GetElapsedTriggerTime(int32_t handle) {
    TEventRec& rec = Get(handle);
    if (rec.elapsedTime == kMaxElapsed) {
        return rec.elapsedTime;
    }
    // The unsigned difference is exact across both wraps of the counter; a time that no longer fits the
    // result (over 24.8 days) stays at the largest value.
    const uint32_t since = fw::GetTickCount() - rec.startTick;
    rec.elapsedTime = since > static_cast<uint32_t>(kMaxElapsed) ? kMaxElapsed : static_cast<int32_t>(since);
    return rec.elapsedTime;
}

int32_t TZivTimerPool::GetElapsedTriggerTimeSec(int32_t handle) {
    return GetElapsedTriggerTime(handle) / 1000;
}

void TZivTimerPool::RecountEnabled() {
    enabledCount_ = static_cast<int>(
        std::count_if(triggers_.begin(), triggers_.end(), [](const auto& rec) { return rec->enabled; }));
}

// The coarsest resolution that serves every trigger: no longer than the shortest interval or the shortest
// time any enabled trigger has left, lowered until it divides every trigger's interval, and never below
// 55 ms. No enabled trigger, no timer (0).
void TZivTimerPool::CalcResolution() {
    if (enabledCount_ == 0) {
        resolution_ = 0;
        return;
    }
    const uint32_t now = fw::GetTickCount();
    int64_t resolution = std::numeric_limits<int64_t>::max();
    for (const auto& rec : triggers_) {
        if (!rec->enabled) {
            continue;
        }
        const uint32_t sinceLast = std::min<uint32_t>(now - rec->lastTriggerTick, kMaxElapsed);
        const int64_t timeLeft = int64_t{rec->interval} - sinceLast;
        resolution = std::min({resolution, int64_t{rec->interval}, timeLeft});
    }
    resolution = std::max<int64_t>(resolution, kMinResolution);
    // Lower the candidate by the remainder of the first interval it does not divide, and start over.
    while (resolution > kMinResolution) {
        const auto misfit = std::find_if(triggers_.begin(), triggers_.end(),
                                         [&](const auto& rec) { return rec->interval % resolution != 0; });
        if (misfit == triggers_.end()) {
            break;
        }
        resolution -= (*misfit)->interval % resolution;
    }
    resolution_ = static_cast<uint32_t>(std::max<int64_t>(resolution, kMinResolution));
}

// Runs timer 1 at the resolution while any trigger is enabled, and stops it otherwise.
void TZivTimerPool::UpdateTimer() {
    fw::KillTimer(window_, kTimerId);
    if (resolution_ != 0 && enabledCount_ > 0 && !fw::SetTimer(window_, kTimerId, resolution_)) {
        throw ENoTimersAvailable();
    }
}

void TZivTimerPool::DoTriggerNotification() {
    const uint32_t now = fw::GetTickCount();
    const uint64_t pass = ++passSerial_;
    const std::shared_ptr<bool> alive = alive_;
    // The list is read afresh at every step, because events may add, remove and re-sort triggers; each
    // trigger is visited once per pass, and after any event the walk starts again from the front, skipping
    // what it has visited.
    //
    // An event that waits in a nested message loop lets a later tick run a pass of its own inside this one.
    // That pass serves every trigger at a later moment than this pass's now, so this pass skips whatever a
    // later pass has visited: its last firing may lie after now, and the unsigned difference would make it
    // look long overdue.
    size_t index = 0;
    while (index < triggers_.size()) {
        TEventRec& rec = *triggers_[index];
        if (rec.pass >= pass || !rec.enabled) {
            rec.pass = std::max(rec.pass, pass);
            ++index;
            continue;
        }
        rec.pass = pass;
        const uint32_t delta = now - rec.lastTriggerTick;
        // Fires up to 27 ms early.
        if (int64_t{delta} < int64_t{rec.interval} - kEarlyAllowance) {
            ++index;
            continue;
        }
        rec.lastTriggerTick = now;
        rec.elapsedTime = static_cast<int32_t>(std::min<int64_t>(int64_t{rec.elapsedTime} + delta, kMaxElapsed));

        // What the events receive is taken now: a one-time trigger's record goes before they run.
        const int32_t handle = rec.handle;
        const uint32_t interval = rec.interval;
        const int32_t elapsed = rec.elapsedTime;
        const TTriggerEvent event = rec.event;
        if (!rec.recurring) {
            Remove(handle);
        }
        if (event) {
            event(this, handle, interval, elapsed);
            if (!*alive) {
                return;
            }
        }
        if (const TTriggerEvent all = onAllTriggers_) {
            all(this, handle, interval, elapsed);
            if (!*alive) {
                return;
            }
        }
        index = 0;
    }
}

void TZivTimerPool::WndProc(fw::Message& message) {
    if (message.Msg != fw::WM_TIMER) {
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    try {
        DoTriggerNotification();
    } catch (...) {
        // The next tick runs as usual.
        fw::HandleException(*alive ? this : nullptr);
    }
}

} // namespace kx::widgets
