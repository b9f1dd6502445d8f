#include "framework/Timer.h"

#include "framework/qt/QtApplication.h"

#include <QTimer>

namespace kx::fw {

// The Qt timer behind the component. It runs while the component is enabled with an interval above 0; the
// handler and design mode are looked at each time it fires, because OnTimer is a plain field that may be
// set or cleared at any time.
struct Timer::Engine {
    QTimer* timer = nullptr;
    // Set while OnTimer runs: a timer freed by its own handler must not delete the Qt timer that is still
    // delivering its signal, so it leaves it to Qt's deferred deletion.
    bool firing = false;

    ~Engine() {
        if (!timer) {
            return;
        }
        timer->stop();
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        if (firing) {
            timer->deleteLater();
        } else {
            delete timer;
        }
    }
};

Timer::Timer(Component* owner) : Component(owner), engine_(std::make_unique<Engine>()) {
    Update();
}

Timer::~Timer() = default;

void Timer::SetEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        Update();
    }
}

void Timer::SetInterval(uint32_t interval) {
    if (interval_ != interval) {
        interval_ = interval;
        Update();
    }
}

void Timer::Update() {
    if (!enabled_ || interval_ == 0) {
        if (engine_->timer) {
            engine_->timer->stop();
        }
        return;
    }
    if (!engine_->timer) {
        qt::EnsureApplication();
        engine_->timer = new QTimer();
        engine_->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(engine_->timer, &QTimer::timeout, [this] {
            if (!OnTimer || Designing()) {
                return;
            }
            Engine* engine = engine_.get();
            const uint64_t serial = ObjectSerial();
            const bool wasFiring = engine->firing;
            engine->firing = true;
            OnTimer(this);
            // The handler may have freed this timer (or its owner, and so the timer): then neither this
            // object nor its engine may be touched again.
            if (IsLiveObject(this, serial)) {
                engine->firing = wasFiring;
            }
        });
    }
    // Qt's intervals are signed; longer waits than it can hold are held at its limit.
    const int ms = interval_ > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(interval_);
    engine_->timer->start(ms);
}

} // namespace kx::fw
