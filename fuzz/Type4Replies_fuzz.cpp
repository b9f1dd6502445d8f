// The type-4 model over arbitrary replies and model state: an identification reply and a configuration image
// as the logger sends them, taken the ways the device takes them (TakeIdentity, OnReply, CompleteIdentity),
// the channel built from the image and named, the read list built from a read position and option byte the
// input gives, and the whole input read as the model's state in a data file (ReadFrom). What a logger answers
// and what a data file holds are outside input.
//
// Input: a 7-byte header, then the identification reply, then the configuration image.
//   0     the version byte the model starts from (major << 4 | minor)
//   1     the option byte (bit 3: the memory has wrapped)
//   2-5   the device state's read position in bits (u32, low byte first)
//   6     the identification reply's length (its bytes follow; fewer when the input ends)
// The rest is the configuration image at address 0 (area kind 3).
//
// Seeds (fuzz/corpus/Type4Replies): the simulated logger's identification replies and configuration regions of
// every version, wrapped and not, its damaged ones, and the state of a model that took them as a data file
// holds it, sound and damaged; written by tests/library/devices/loggers/type4/Type4BadInput_test.cpp.
//
// Invariants: every request of the read list covers at most 252 bytes, never crosses an 8 KB boundary and has
// its reply and its expected reply; a model state read from the file is one the model could have written.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/FileStream.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "fuzz/FuzzScratchFile.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHeaderBytes = 7;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-type4-state-fuzz");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    Connection connection;
    kx::Type4Model model(connection.record);
    kx::Type4DeviceState state(connection.record);
    model.SetVersion(static_cast<uint16_t>(data[0] >> 4), static_cast<uint16_t>(data[0] & 15u));

    const size_t identityLength = std::min<size_t>(data[6], size - kHeaderBytes);
    kx::ByteBuffer identity;
    identity.areaKind = kx::Type4Model::kAreaKeyed;
    identity.address = kx::Type4Model::kCommandIdentity;
    if (identityLength != 0) {
        identity.Append(data + kHeaderBytes, static_cast<uint32_t>(identityLength));
    }
    const size_t imageAt = kHeaderBytes + identityLength;
    kx::ByteBuffer image;
    image.areaKind = kx::Type4Model::kAreaMemory;
    image.address = 0;
    image.regionLength = static_cast<uint32_t>(size - imageAt);
    if (size > imageAt) {
        image.Append(data + imageAt, static_cast<uint32_t>(size - imageAt));
    }

    const kx::SystemTime when{2025, 6, 0, 1, 12, 0, 0, 0};
    model.TakeIdentity(identity);
    model.OnReply(identity, &when);
    model.OnReply(image, &when);
    model.CompleteIdentity(image);
    model.SetOptionByte(data[1]);

    kx::BlockList blocks;
    blocks.AppendBlock(image);
    char name[64];
    if (model.BuildChannels(&state, blocks)) {
        model.GetModelName(name, sizeof name, &state);
    }
    uint32_t seconds = 0;
    model.GetIntervalSeconds(&seconds, image);

    state.SetReadPosition(kx::platform::LoadLE32(data + 2));
    char summary[64] = {};
    char probe[64] = {};
    kx::InformationRequest request;
    request.state = &state;
    request.status = summary;
    request.probe = probe;
    request.channelMask = 1;
    kx::BlockListSet lists;
    model.BuildReadList(lists, &request);
    Check(lists.Requests().Size() == lists.Replies().Size() && lists.Requests().Size() == lists.Expected().Size());
    for (const kx::ByteBuffer& block : lists.Requests()) {
        if (block.areaKind == kx::Type4Model::kAreaMemory) {
            Check(block.regionLength >= 1 && block.regionLength <= kx::Type4Model::kMaxBlock);
            Check(block.address % kx::Type4Model::kPageSize + block.regionLength <= kx::Type4Model::kPageSize);
            Check(block.Length() == kx::Type4Model::kMemoryPrefix);
        }
    }

    // The whole input as the model's state in a data file.
    if (Input().Hold(data, size)) {
        kx::FileStream stream(connection.record, nullptr, 0);
        if (stream.Open(Input().Path().c_str(), kx::FileStream::kOpenRead)) {
            kx::Type4Model stored(connection.record);
            if (stored.ReadFrom(stream)) {
                Check(kx::Type4Model::IsSupportedVersion(stored.VersionMajor(), stored.VersionMinor()));
                Check(stored.ClockMinutes() <= 0xFFFFFFu && stored.TimeSource() <= 3 && stored.ClockSeconds() < 60);
                Check(stored.OptionByte() <= 0xFF && stored.VariantCode() == 0);
                Check(stored.MemorySizeBytes() <= 8192);
            }
        }
    }
    return 0;
}
