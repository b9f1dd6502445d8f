#pragma once

// A comm link over memory, for what a real line cannot be made to do on demand (an output queue that
// never empties, a write that takes nothing) and for running the reply checks and the link's waits over
// arbitrary bytes under a fake clock. Bytes to be received arrive one chunk per wait, or at a steady pace
// on the clock; a scripted answer arrives when a message has been written. A paced line may wake a wait
// as its next byte comes, as poll() on a real line does.
#include "link/CommLink.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace kx::test {

class MemoryLink : public CommLink {
public:
    MemoryLink(ConnectionRecord* owner, const CommProfile& profile) : CommLink(owner, 1), stored_(profile) {
        modelId_ = 1;
        LoadProfile();
    }

    // The bytes the line will deliver, `chunk` bytes at a time (0: all at once).
    void Deliver(std::vector<uint8_t> bytes, size_t chunk) {
        incoming_ = std::move(bytes);
        chunk_ = chunk == 0 ? incoming_.size() : chunk;
        released_ = std::min(chunk_, incoming_.size());
        taken_ = 0;
        bytesPerSecond_ = 0;
    }

    // The bytes the line will deliver at a steady pace from now on, as a line at a baud rate brings them.
    void DeliverPaced(std::vector<uint8_t> bytes, uint32_t bytesPerSecond) {
        Deliver(std::move(bytes), 0);
        released_ = 0;
        bytesPerSecond_ = bytesPerSecond;
        paceStart_ = platform::CurrentClock().NowMilliseconds();
    }

    // The profile that LoadProfile copies from now on.
    void SetStoredProfile(const CommProfile& profile) { stored_ = profile; }

    bool LoadProfile() override {
        profile_ = stored_;
        return true;
    }
    bool IsOpen() const override { return open_; }
    bool Open() override {
        CommLink::Open();
        open_ = true;
        return true;
    }
    void Close() override {
        CommLink::Close();
        open_ = false;
    }
    std::string PortName() const override { return "MEM1"; }
    uint32_t Read(void* buffer, uint32_t count) override {
        const uint32_t n = std::min<uint32_t>(count, InQueue());
        reads += n > 0 ? 1 : 0;
        std::memcpy(buffer, incoming_.data() + taken_, n);
        taken_ += n;
        return n;
    }
    uint32_t InQueue() override {
        ReleasePaced();
        return static_cast<uint32_t>(released_ - taken_);
    }
    uint32_t OutQueue() override { return stuckOutput ? 1 : 0; }
    uint32_t Write(const void* data, uint32_t count) override {
        const uint32_t n = std::min(count, writeLimit);
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + n);
        writes.push_back(n);
        writeTimes.push_back(platform::CurrentClock().NowMilliseconds());
        // A message written in one piece (as a profile without a per-byte delay writes it; a wake-up byte
        // goes alone) is answered by the next scripted answer, an empty one being silence.
        if (n > 1 && n == count && !answers.empty()) {
            Deliver(answers.front(), 0);
            answers.pop_front();
        }
        return n;
    }

    // Receives as the link does, and notes when each receive ended.
    bool Receive(ByteBuffer* reply, uint8_t startByte) override {
        const bool received = CommLink::Receive(reply, startByte);
        receiveEnds.push_back(platform::CurrentClock().NowMilliseconds());
        return received;
    }

    // The bytes the link has read so far.
    size_t Taken() const { return taken_; }

    bool stuckOutput = false;
    bool wakeOnArrival = false; // a wait on a paced line ends as the next byte comes
    uint32_t writeLimit = UINT32_MAX;
    uint32_t reads = 0; // reads that took bytes
    std::vector<uint8_t> sent;
    std::vector<uint32_t> writes;
    std::vector<uint64_t> writeTimes;  // on the current clock
    std::vector<uint64_t> receiveEnds; // on the current clock
    std::deque<std::vector<uint8_t>> answers;

protected:
    bool WaitForInput(uint32_t milliseconds) override {
        if (wakeOnArrival && bytesPerSecond_ != 0 && released_ < incoming_.size()) {
            // Byte k has come once k * 1000 / rate milliseconds have passed since the pace began.
            const uint64_t due = paceStart_ + ((released_ + 1) * 1000 + bytesPerSecond_ - 1) / bytesPerSecond_;
            const uint64_t now = platform::CurrentClock().NowMilliseconds();
            milliseconds = static_cast<uint32_t>(std::min<uint64_t>(milliseconds, due > now ? due - now : 0));
        }
        CommLink::WaitForInput(milliseconds);
        if (bytesPerSecond_ == 0) {
            released_ = std::min(released_ + chunk_, incoming_.size());
        }
        return true;
    }

private:
    void ReleasePaced() {
        if (bytesPerSecond_ != 0) {
            const uint64_t due = (platform::CurrentClock().NowMilliseconds() - paceStart_) * bytesPerSecond_ / 1000;
            released_ = static_cast<size_t>(std::min<uint64_t>(due, incoming_.size()));
        }
    }

    CommProfile stored_;
    bool open_ = false;
    std::vector<uint8_t> incoming_;
    size_t chunk_ = 0;
    size_t released_ = 0;
    size_t taken_ = 0;
    uint32_t bytesPerSecond_ = 0;
    uint64_t paceStart_ = 0;
};

} // namespace kx::test
