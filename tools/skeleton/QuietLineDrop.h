#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// What the simulated loggers share in giving up on a request cut short: bytes of an unfinished request that
// the line then leaves quiet for longer than the gap are dropped, as a logger's receiver drops them.
namespace kx::tools {

class QuietLineDrop {
public:
    explicit QuietLineDrop(uint64_t gapMs) : gapMs_(gapMs) {}

    // The family's scan (a callable taking the bytes and answering a FrameScan) of what was heard, after the
    // bytes of an unfinished request that the quiet line dropped; the bytes of a request still unfinished are
    // held for the next call of Heard.
    template <typename ScanRequest> FrameScan Scan(std::span<const uint8_t> heard, ScanRequest&& scanRequest) const {
        const size_t drop = std::min(drop_, heard.size());
        drop_ = 0;
        FrameScan scan = scanRequest(heard.subspan(drop));
        scan.skip += drop;
        pending_ = scan.length == 0 ? heard.size() - std::min(scan.skip, heard.size()) : 0;
        return scan;
    }

    // Before bytes that came at nowMs are heard: after a quiet longer than the gap, the unfinished request's
    // bytes are dropped.
    void Heard(uint64_t nowMs) {
        if (nowMs - lastHeardMs_ > gapMs_) {
            drop_ = pending_;
        }
        lastHeardMs_ = nowMs;
    }

private:
    uint64_t gapMs_;
    uint64_t lastHeardMs_ = 0;
    mutable size_t pending_ = 0; // bytes of an unfinished request held after the last scan
    mutable size_t drop_ = 0;    // of them, those the line left quiet after
};

} // namespace kx::tools
