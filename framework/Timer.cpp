#include "framework/Timer.h"

namespace kx::fw {

struct Timer::Engine {};

Timer::Timer(Component* owner) : Component(owner) {}
Timer::~Timer() = default;
void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
}
void Timer::SetInterval(uint32_t interval) {
    interval_ = interval;
}
void Timer::Update() {}

} // namespace kx::fw
