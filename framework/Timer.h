#pragma once

#include "framework/Component.h"

#include <cstdint>
#include <memory>

// A timer component: while enabled, with an interval above 0 and an OnTimer handler, it fires OnTimer every
// Interval milliseconds from the message loop (never from inside another handler). Changing the interval
// or enabling it again restarts the wait. It is quiet while its owner is being designed.
namespace kx::fw {

class Timer : public Component {
public:
    explicit Timer(Component* owner);
    ~Timer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Milliseconds (default 1000).
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t interval);

    NotifyEvent OnTimer;

private:
    struct Engine;
    void Update();
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    std::unique_ptr<Engine> engine_;
};

} // namespace kx::fw
