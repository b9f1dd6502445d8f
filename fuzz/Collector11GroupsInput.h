#pragma once

// A type-11 collector's data area taken through what GetDataGroup and an information read do with it, by the
// real type-11 model: the parse of the wanted group (ParseDataGroup with a fresh type-3 model), its decode from
// the whole area (DecodeDataGroup into guarded records, the type-3 logger's records), then the header walk as
// the read list reads the area in blocks of the given size (PrepareRequest before each, OnReply after it, the
// data behind its 5-byte echo), and the same parse and decode from what the walk read. Shared by the fuzz target
// (fuzz/Collector11Groups_fuzz.cpp) and the bad-input test
// (tests/library/devices/loggers/type11/Type11BadInput_test.cpp).
//
// Input: an 8-byte header, then the data area from its start (the collector's log).
//   0   bit 0 readings mode (the groups' checksums checked)
//   1   hardware major, 2 hardware minor, 3 model id (the collector's model is made with them)
//   4   the wanted group (from 1)
//   5   the walk's block length - 1 (1 to 256 bytes)
//   6-7 unused
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type11/Type11Model.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "link/DeviceBase.h"

#include "fuzz/GuardedImageInput.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx::collector11input {

constexpr size_t kHeaderBytes = 8;

using imageinput::Block;
using imageinput::GuardedRequest;
using imageinput::TakeCode;

struct Outcome {
    uint32_t parseCode = 0;     // the parse from the whole area (0: parsed)
    uint32_t blocks = 0;        // the blocks it gave
    uint32_t decodeCode = 0;    // the decode from the whole area (0: decoded)
    uint32_t walkParseCode = 0; // the parse from what the walk read
    uint32_t walkDecodeCode = 0;
    uint32_t groupsPassed = 0; // after the walk
    uint64_t bytesRead = 0;    // by the walk
    bool walkEnded = true;     // the walk asked for no block twice and kept within the area
    bool guardsIntact = true;
    bool stateBack = true; // the device state is the request's again after a decode
};

inline uint32_t Parse(Type11Model& model, ConnectionRecord* connection, const std::vector<uint8_t>& area,
                      uint32_t group, uint32_t& blocksOut) {
    std::unique_ptr<DeviceModel> logger = DeviceModelFactory(connection, Type11Model::kGroupDeviceType);
    if (logger == nullptr) {
        return 1;
    }
    std::vector<ByteBuffer> blocks;
    const bool parsed = model.ParseDataGroup(blocks, group, area.data(), static_cast<uint32_t>(area.size()), *logger);
    const uint32_t code = TakeCode(connection);
    blocksOut = static_cast<uint32_t>(blocks.size());
    return parsed ? 0 : (code != 0 ? code : 1);
}

inline uint32_t Decode(Type11Model& model, ConnectionRecord* connection, DeviceMemory& image, uint32_t group,
                       Outcome& out) {
    GuardedRequest records(52, 1, false);
    InformationRequest& request = records.request;
    request.statusWord = group;
    Type5DeviceState own(connection);
    request.state = &own;
    const bool decoded = model.DecodeDataGroup(request, image);
    out.guardsIntact = out.guardsIntact && records.Intact();
    out.stateBack = out.stateBack && request.state == &own;
    const uint32_t code = TakeCode(connection);
    return decoded ? 0 : (code != 0 ? code : 1);
}

inline Outcome Run(const uint8_t* data, size_t size) {
    Outcome out;
    std::vector<uint8_t> input(data, data + size);
    if (input.size() < kHeaderBytes) {
        input.resize(kHeaderBytes, 0);
    }
    const uint8_t* h = input.data();
    const bool checked = (h[0] & 1u) != 0;
    const uint32_t wanted = h[4];
    const uint32_t chunk = uint32_t{h[5]} + 1;
    const std::vector<uint8_t> area(input.begin() + kHeaderBytes, input.end());
    const uint8_t flags = checked ? Type5SeriesModel::kFlagCheckGroups : 0;

    ConnectionRecord* connection = ConnectionRecord::Create(nullptr);
    {
        Type11Model model(connection, h[1], h[2], h[3]);
        model.SetLogSize(Type5SeriesModel::kNone);
        model.SetFlags(flags);
        out.parseCode = Parse(model, connection, area, wanted, out.blocks);
        uint32_t logStart = 0;
        model.QueryCapability(42, &logStart);
        DeviceMemory whole;
        if (!area.empty()) {
            whole.StoreBlock(
                Block(Type5SeriesModel::kAreaLog, logStart, area.data(), static_cast<uint32_t>(area.size()), 0));
        }
        out.decodeCode = Decode(model, connection, whole, wanted, out);

        // The walk over the area in blocks.
        imageinput::LogWalk walk = imageinput::WalkLog(model, area, logStart, chunk, wanted, flags);
        out.walkEnded = walk.ended;
        out.bytesRead = walk.bytesRead;
        out.groupsPassed = model.GroupsPassed();
        TakeCode(connection);
        model.SetFlags(flags);
        uint32_t blocks = 0;
        out.walkParseCode = Parse(model, connection, walk.read, wanted, blocks);
        out.walkDecodeCode = Decode(model, connection, walk.walked, wanted, out);
    }
    ConnectionRecord::Destroy(connection);
    return out;
}

inline std::vector<uint8_t> Input(bool checked, uint8_t major, uint8_t minor, uint8_t modelId, uint8_t wanted,
                                  uint32_t chunk, const std::vector<uint8_t>& area) {
    std::vector<uint8_t> input = {static_cast<uint8_t>(checked ? 1 : 0), major, minor, modelId, wanted,
                                  static_cast<uint8_t>(chunk - 1),       0,     0};
    input.insert(input.end(), area.begin(), area.end());
    return input;
}

} // namespace kx::collector11input
