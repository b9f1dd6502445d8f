#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

// The thread a simulated instrument runs on, and the stop that ends it at once: every wait of the thread
// (for bytes to read, for room to write, for a delay to pass) also wakes on the stop. A peer owns one,
// runs its loop on it and reports through it whether it still runs or has hung up.
namespace kx::tools {

// The monotonic clock of platform/Clock.h, in microseconds.
uint64_t MonotonicMicros();

class PeerThread {
public:
    PeerThread();
    ~PeerThread();
    PeerThread(const PeerThread&) = delete;
    PeerThread& operator=(const PeerThread&) = delete;

    // Runs body on the thread; a peer thread runs once, later calls do nothing. Running() turns false
    // when body returns.
    void Start(std::function<void()> body);
    // Asks the thread to stop and waits for it to end.
    void Stop();
    // False once stopped or after a hang-up.
    bool Running() const;
    bool HungUp() const;
    // The peer has closed its end of the line: it no longer runs.
    void MarkHungUp();

    // Waits for fd to have bytes and reads up to chunk.size() of them. Nothing when the thread should end
    // (the stop came, or the line failed); 0 when the wait was interrupted and should be tried again.
    std::optional<size_t> Read(int fd, std::span<uint8_t> chunk);
    // Writes all of bytes to fd, waiting for room as long as it takes; false when the stop came first or
    // the line failed.
    bool WriteAll(int fd, std::span<const uint8_t> bytes);
    // Waits until the monotonic time deadlineUs; true when the stop came first.
    bool WaitUntil(uint64_t deadlineUs);

private:
    int stopEvent_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool running_ = false;
    bool hungUp_ = false;
};

} // namespace kx::tools
