#pragma once

// What the inputs that take a logger's replies and memory through its model share: records followed by guard
// bytes, so that a write past a caller's record shows; the blocks a read list hands a model; the connection
// record's error code taken after each step; and the header walk over a type-5 series log in blocks of a given
// size. Used by fuzz/Type3ImageInput.h, fuzz/Collector11GroupsInput.h and fuzz/Type5Image_fuzz.cpp.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/models/DeviceMemory.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kx::imageinput {

constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;

// A record of `size` bytes (its size in its first four, when it has four) followed by guard bytes.
struct GuardedRecord {
    explicit GuardedRecord(uint32_t size) : size(size), bytes(size + kGuardBytes, kGuard) {
        std::fill(bytes.begin(), bytes.begin() + size, 0);
        if (size >= 4) {
            platform::StoreLE32(bytes.data(), size);
        }
    }
    bool Intact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
    uint8_t* Data() { return bytes.data(); }
    uint32_t size;
    std::vector<uint8_t> bytes;
};

// An information request over guarded records: the about, information, memory and download records, the typed
// record of `displaySize` bytes, `channelCount` channel records and, where asked for, the timing record and a
// probe record of `probeSize` bytes (0: none).
class GuardedRequest {
public:
    GuardedRequest(uint32_t displaySize, uint16_t channelCount, bool withTiming, uint32_t probeSize = 0)
        : display(displaySize), timing(withTiming ? kTimingRecordSize : 0), probe(probeSize),
          channels(channelCount, GuardedRecord(kChannelRecordSize)) {
        for (GuardedRecord& channel : channels) {
            pointers_.push_back(channel.Data());
        }
        request.about = about.Data();
        request.information = information.Data();
        request.memory = memory.Data();
        request.download = download.Data();
        request.timing = withTiming ? timing.Data() : nullptr;
        request.display = display.Data();
        request.probe = probeSize != 0 ? probe.Data() : nullptr;
        request.channels = pointers_.data();
        request.channelCount = channelCount;
    }
    GuardedRequest(const GuardedRequest&) = delete;
    GuardedRequest& operator=(const GuardedRequest&) = delete;

    // No record was written past.
    bool Intact() const {
        bool intact = about.Intact() && information.Intact() && memory.Intact() && download.Intact() &&
                      timing.Intact() && display.Intact() && probe.Intact();
        for (const GuardedRecord& channel : channels) {
            intact = intact && channel.Intact();
        }
        return intact;
    }

    GuardedRecord about{kAboutRecordSize};
    GuardedRecord information{kInformationRecordSize};
    GuardedRecord memory{kMemoryRecordSize};
    GuardedRecord download{kDownloadRecordSize};
    GuardedRecord display;
    GuardedRecord timing;
    GuardedRecord probe;
    std::vector<GuardedRecord> channels;
    InformationRequest request;

private:
    std::vector<void*> pointers_;
};

// A block of `length` bytes of an area at an address, behind `prefix` bytes of 0xEE (a reply's echo).
inline ByteBuffer Block(uint32_t kind, uint32_t address, const uint8_t* bytes, uint32_t length, uint16_t prefix) {
    ByteBuffer block;
    block.areaKind = kind;
    block.address = address;
    block.regionLength = length;
    block.prefixLengths = prefix;
    block.SetLength(prefix + length);
    if (block.Data() != nullptr) {
        std::fill(block.Data(), block.Data() + prefix, uint8_t{0xEE});
        if (length != 0) {
            std::copy(bytes, bytes + length, block.Data() + prefix);
        }
    }
    return block;
}

// The connection record's error code (and, when asked for, its extended error), both cleared.
inline uint32_t TakeCode(ConnectionRecord* connection, uint32_t* extended = nullptr) {
    const uint32_t code = connection->errorCode;
    if (extended != nullptr) {
        *extended = connection->extendedError;
    }
    connection->errorCode = 0;
    connection->extendedError = 0;
    return code;
}

// What a header walk read: the blocks as the device's memory holds them, the log's bytes it read in their places
// (zeros elsewhere), how many, and whether it ended as it should: no block refused by PrepareRequest and never
// more than one group past the wanted one.
struct LogWalk {
    DeviceMemory walked;
    std::vector<uint8_t> read;
    uint64_t bytesRead = 0;
    bool ended = true;
};

// The header walk of a type-5 series model as the read list reads the log from `logStart`: the model started on
// the wanted group with `flags` added to its own, then each block of `chunk` bytes asked for (PrepareRequest;
// a block it drops is not read) and handed to OnReply behind its echo.
template <typename Model>
LogWalk WalkLog(Model& model, const std::vector<uint8_t>& log, uint32_t logStart, uint32_t chunk, uint32_t wanted,
                uint8_t flags) {
    LogWalk walk;
    walk.read.assign(log.size(), 0);
    model.Init(wanted);
    model.SetFlags(static_cast<uint8_t>(model.Flags() | flags));
    for (uint32_t at = 0; at < log.size(); at += chunk) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(chunk, log.size() - at));
        ByteBuffer request = Block(Model::kAreaLog, logStart + at, nullptr, 0, 0);
        request.regionLength = n;
        if (!model.PrepareRequest(request)) {
            walk.ended = false;
        }
        if (request.areaKind == 0) {
            continue;
        }
        ByteBuffer reply = Block(Model::kAreaLog, logStart + at, log.data() + at, n, Model::kEchoLength);
        model.OnReply(reply, nullptr);
        walk.walked.StoreBlock(reply);
        std::copy(log.begin() + at, log.begin() + at + n, walk.read.begin() + at);
        walk.bytesRead += n;
        if (model.GroupsPassed() > wanted + 1) {
            walk.ended = false;
        }
    }
    return walk;
}

} // namespace kx::imageinput
