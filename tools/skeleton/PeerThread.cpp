/*
 * Runs one body on a thread and gives it waits that a stop can interrupt. The stop is an eventfd
 * polled beside the line's descriptor; it is never read back, so once signalled it ends every
 * later wait as well. The flags are shared between threads under the mutex.
 */
#include "tools/skeleton/PeerThread.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace kx::tools {

uint64_t MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

PeerThread::PeerThread() {
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

PeerThread::~PeerThread() {
    // The thread must be joined before the eventfd closes, since its waits still poll that
    // descriptor.
    Stop();
    close(stopEvent_);
}

void PeerThread::Start(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    if (started_) {
        return;
    }
    started_ = true;
    // Set before the thread exists, so a body that returns at once cannot have its false
    // overwritten.
    running_ = true;
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard lock(mutex_);
        running_ = false;
    });
}

void PeerThread::Stop() {
    const uint64_t one = 1;
    if (write(stopEvent_, &one, sizeof one) < 0) {
        // The counter cannot overflow from here; a failed write leaves it signalled already.
    }
    if (thread_.joinable()) {
        // Joined without holding the mutex: the thread takes it on its way out and would otherwise
        // deadlock with this call.
        thread_.join();
    }
}

bool PeerThread::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool PeerThread::HungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

void PeerThread::MarkHungUp() {
    std::lock_guard lock(mutex_);
    hungUp_ = true;
    running_ = false;
}

std::optional<size_t> PeerThread::Read(int fd, std::span<uint8_t> chunk) {
    pollfd entries[] = {{fd, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
        return errno == EINTR ? std::optional<size_t>(0) : std::nullopt;
    }
    // The stop is looked at before the line, so it wins even when bytes are waiting.
    if (entries[1].revents != 0) {
        return std::nullopt;
    }
    const ssize_t count = read(fd, chunk.data(), chunk.size());
    if (count > 0) {
        return static_cast<size_t>(count);
    }
    // The slave end is held open by the pair, so the master only fails when the system does.
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return 0;
    }
    return std::nullopt;
}

bool PeerThread::WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        // A full line (EAGAIN) or an interrupted write falls through to the poll below, then the
        // rest is tried again from sent.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // The code under test is not reading: wait for room, or for the stop.
        pollfd entries[] = {{fd, POLLOUT, 0}, {stopEvent_, POLLIN, 0}};
        if (poll(entries, 2, -1) > 0 && entries[1].revents != 0) {
            return false;
        }
    }
    return true;
}

bool PeerThread::WaitUntil(uint64_t deadlineUs) {
    for (;;) {
        const uint64_t now = MonotonicMicros();
        if (now >= deadlineUs) {
            return false;
        }
        const uint64_t left = deadlineUs - now;
        // 1,250,000 microseconds left become 1 s and 250,000,000 ns. After a timeout or an
        // interrupted wait the loop reads the clock again.
        const timespec timeout{static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000 * 1000)};
        pollfd entry{stopEvent_, POLLIN, 0};
        if (ppoll(&entry, 1, &timeout, nullptr) > 0) {
            return true;
        }
    }
}

} // namespace kx::tools
