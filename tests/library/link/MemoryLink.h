#pragma once

// A comm link over memory, for what a real line cannot be made to do on demand (an output queue that
// never empties, a write that takes nothing) and for running the reply checks over arbitrary bytes under a
// fake clock. Bytes to be received arrive one chunk per wait.
#include "link/CommLink.h"

#include <algorithm>
#include <cstring>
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
    }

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
        std::memcpy(buffer, incoming_.data() + taken_, n);
        taken_ += n;
        return n;
    }
    uint32_t InQueue() override { return static_cast<uint32_t>(released_ - taken_); }
    uint32_t OutQueue() override { return stuckOutput ? 1 : 0; }
    uint32_t Write(const void* data, uint32_t count) override {
        const uint32_t n = std::min(count, writeLimit);
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + n);
        writes.push_back(n);
        return n;
    }

    // The bytes the link has read so far.
    size_t Taken() const { return taken_; }

    bool stuckOutput = false;
    uint32_t writeLimit = UINT32_MAX;
    std::vector<uint8_t> sent;
    std::vector<uint32_t> writes;

protected:
    bool WaitForInput(uint32_t milliseconds) override {
        CommLink::WaitForInput(milliseconds);
        released_ = std::min(released_ + chunk_, incoming_.size());
        return true;
    }

private:
    CommProfile stored_;
    bool open_ = false;
    std::vector<uint8_t> incoming_;
    size_t chunk_ = 0;
    size_t released_ = 0;
    size_t taken_ = 0;
};

} // namespace kx::test
